// What the main window hands a player, made on the drivers that let a whole
// file play in a moment without a window on the screen: a window on the
// headless display, DirectSound on the memory audio device and DirectDraw
// on the display. The manual clock and the memory device's settings are
// chosen by the caller before these are made.
#pragma once

#include <memory>

#include "ddraw.h"
#include "dsound.h"
#include "platform/gui/display.h"

namespace probe {

// Selects the headless display in `format`; once, before anything is made.
void selectHeadlessDisplay(const platform::gui::PixelFormat& format);

struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComRef = std::unique_ptr<T, ComReleaser>;

class HeadlessDevices {
 public:
  // Made in the main window's order: the window, DirectSound, DirectDraw.
  // Throws std::runtime_error naming the step that failed.
  HeadlessDevices();
  HeadlessDevices(const HeadlessDevices&) = delete;
  HeadlessDevices& operator=(const HeadlessDevices&) = delete;

  IDirectDraw* directDraw() const { return directDraw_.get(); }
  IDirectSound* directSound() const { return directSound_.get(); }

 private:
  struct Window {
    Window();
    ~Window();
    HWND handle;
  };
  // Released in reverse, as the window releases them: DirectDraw, then
  // DirectSound, then the window.
  Window window_;
  ComRef<IDirectSound> directSound_;
  ComRef<IDirectDraw> directDraw_;
};

}  // namespace probe
