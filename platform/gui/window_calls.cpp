// The platform's window calls that the application makes directly.
#include <cstdio>
#include <string>

#include "platform/gui/application_name.h"
#include "platform/gui/display.h"
#include "platform/gui/gui_driver.h"
#include "platform/gui/windows.h"
#include "win32.h"

int GetSystemMetrics(int index) {
  using namespace platform::gui;
  switch (index) {
    case SM_CXSCREEN:
      return screenWidth();
    case SM_CYSCREEN:
      return screenHeight();
    case SM_CYMENU:
      return openDisplay() ? currentDriver().menuBarHeight() : 0;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CYCAPTION:
      // The outer rectangle is the window's own area: the window manager's
      // borders and title bar lie outside it.
    default:
      return 0;
  }
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  platform::gui::DriverWindow* native = platform::gui::driverWindowOf(window);
  if (!native || !rect) return FALSE;
  *rect = native->outerRect();
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND /*insertAfter: one top-level window, no z-order*/, int x, int y,
                  int width, int height, UINT flags) {
  platform::gui::DriverWindow* native = platform::gui::driverWindowOf(window);
  // Hiding is not offered by the windows here: refuse rather than ignore it.
  if (!native || (flags & SWP_HIDEWINDOW)) return FALSE;
  const RECT now = native->outerRect();
  if (flags & SWP_NOMOVE) {
    x = now.left;
    y = now.top;
  }
  if (flags & SWP_NOSIZE) {
    width = now.right - now.left;
    height = now.bottom - now.top;
  }
  return platform::gui::placeWindow(window, x, y, width, height, (flags & SWP_SHOWWINDOW) != 0);
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT /*type: the OK button alone*/) {
  using namespace platform::gui;
  const std::string body = text ? text : "";
  if (!openDisplay()) {
    std::fprintf(stderr, "%s: %s\n", applicationName().c_str(), body.c_str());
    return IDOK;
  }
  return currentDriver().messageBox(driverWindowOf(owner), body, caption ? caption : applicationName());
}
