/*
 * Sets up a window, DirectSound and DirectDraw for playing without a screen. selectHeadlessDisplay
 * has to run before a HeadlessDevices is constructed, as the window is created on the display
 * selected by then. Each later step uses what the earlier ones made, and a failed step throws.
 */
#include "headless_devices.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/windows.h"

namespace probe {
namespace {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;

// DirectSound's results pass through here too, since DS_OK and DD_OK are both zero.
void require(HRESULT result, const char* step) {
  if (result != DD_OK) throw std::runtime_error(std::string(step) + " failed");
}

}  // namespace

void selectHeadlessDisplay(const platform::gui::PixelFormat& format) {
  unsetenv("AVISHOW_DISPLAY");  // the probe's --display decides
  platform::gui::headless::select().setDisplayFormat(format);
}

HeadlessDevices::Window::Window() : handle(platform::gui::createWindow({})) {
  if (!handle) throw std::runtime_error("the headless window cannot be made");
  platform::gui::placeWindow(handle, 0, 0, kWindowWidth, kWindowHeight, true);
}

HeadlessDevices::Window::~Window() { platform::gui::destroyWindow(handle); }

HeadlessDevices::HeadlessDevices() {
  LPDIRECTSOUND directSound = nullptr;
  require(DirectSoundCreate(nullptr, &directSound, nullptr), "DirectSoundCreate");
  // Owned before the next step is checked, so a throw there still releases it.
  directSound_.reset(directSound);
  require(directSound->SetCooperativeLevel(window_.handle, DSSCL_NORMAL),
          "IDirectSound::SetCooperativeLevel");
  LPDIRECTDRAW directDraw = nullptr;
  require(DirectDrawCreate(nullptr, &directDraw, nullptr), "DirectDrawCreate");
  directDraw_.reset(directDraw);
  require(directDraw->SetCooperativeLevel(window_.handle, DDSCL_NORMAL),
          "IDirectDraw::SetCooperativeLevel");
}

}  // namespace probe
