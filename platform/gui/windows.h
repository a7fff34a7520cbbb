// Top-level windows: the handle registry, each window's native part, its
// pixels and its geometry. The drawing area is the outer rectangle minus
// the menu bar; the window manager's decorations lie outside both.
// Everything here runs on the UI thread.
#pragma once

#include <cstddef>

#include "afxres.h"
#include "platform/gui/gui_driver.h"
#include "platform/gui/message_queue.h"
#include "win32.h"

namespace platform::gui {

// Receives what the queue dispatches to a window (the framework's windows).
class WindowProcedure {
 public:
  virtual ~WindowProcedure() = default;
  virtual void handleMessage(const Message& message) = 0;
};

struct WindowCreation {
  const resources::Menu* menu = nullptr;  // outlives the window; null: no menu bar
  const resources::Accelerators* accelerators = nullptr;  // outlives the window; null: none
  const resources::Icon* icon = nullptr;  // outlives the window; null: the default icon
  bool visible = false;
  WindowProcedure* procedure = nullptr;  // may be null: messages are dropped
};

// A new window, or null when there is no display or the driver refused.
HWND createWindow(const WindowCreation& creation);
// False for a handle that names no window. Handles are never reused.
bool destroyWindow(HWND window);
bool isWindow(HWND window);
std::size_t windowCount();

// Null for a handle that names no window.
DriverWindow* driverWindowOf(HWND window);
WindowProcedure* procedureOf(HWND window);

// Moves and sizes the outer rectangle (optionally showing the window) and
// fits the pixels to the new drawing area. False for an unknown handle.
bool placeWindow(HWND window, int x, int y, int width, int height, bool show);

}  // namespace platform::gui
