// What the DirectDraw tests share: a headless display in a chosen pixel
// format, windows on it, objects released at the end of their scope, and
// pixels read and written through Lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddraw.h"
#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/windows.h"
#include "platform/win32/fault_injection.h"

namespace ddraw_test {

// unique_ptr skips its deleter for null, so Release is called on real objects alone. It drops one
// reference, and the object lives on while something else holds one.
struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
// A Ref stands for one reference. Calling release() on it hands that reference to the caller, who
// must then call Release, as the tests that check counts do.
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

inline std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(result));
  return text;
}

// Fails the test through an exception, so that a helper can return a value.
inline void require(HRESULT result, const std::string& what) {
  // The comparison is with DD_OK itself, so another success code throws too. Refs already made are
  // released as the exception unwinds.
  if (result != DD_OK) throw std::runtime_error(what + " gave " + hex(result));
}

struct Display {
  const char* name;
  platform::gui::PixelFormat format;
  int bytes;  // per pixel
};

// An indexed pixel has no colour fields, hence the zero masks.
inline const Display kIndexed8{"Indexed8", {8, 0, 0, 0}, 1};
inline const Display kRgb555{"Rgb555", {16, 0x7C00, 0x03E0, 0x001F}, 2};
inline const Display kRgb565{"Rgb565", {16, 0xF800, 0x07E0, 0x001F}, 2};
inline const Display kRgb888{"Rgb888", {24, 0xFF0000, 0x00FF00, 0x0000FF}, 3};
inline const Display kXrgb8888{"Xrgb8888", {32, 0xFF0000, 0x00FF00, 0x0000FF}, 4};
inline const Display kDisplays[] = {kIndexed8, kRgb555, kRgb565, kRgb888, kXrgb8888};

inline void PrintTo(const Display& display, std::ostream* out) { *out << display.name; }

// GoogleTest puts this into the test's name, so the names must be unique and made of letters,
// digits or underscores.
inline std::string displayName(const ::testing::TestParamInfo<Display>& info) {
  return info.param.name;
}

inline DDSURFACEDESC offscreenDesc(DWORD width, DWORD height,
                                   DWORD caps = DDSCAPS_OFFSCREENPLAIN) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.ddsCaps.dwCaps = caps;
  desc.dwWidth = width;
  desc.dwHeight = height;
  return desc;
}

inline DDSURFACEDESC primaryDesc() {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  return desc;
}

inline DDSURFACEDESC describe(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  require(surface->GetSurfaceDesc(&desc), "GetSurfaceDesc");
  return desc;
}

// Pixel values as words: the low bytes of a word are the pixel's bytes.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> values;
  // Rows follow each other without padding here, unlike in the surface. The coordinates aren't
  // checked.
  std::uint32_t at(int x, int y) const { return values[std::size_t(y) * width + x]; }
};

// Locks the whole surface and calls `value` once for each pixel, row by row. If `value` throws,
// the surface stays locked.
inline void fill(IDirectDrawSurface* surface,
                 const std::function<std::uint32_t(int x, int y)>& value) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  require(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), "Lock");
  const int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
  auto* rows = static_cast<std::uint8_t*>(desc.lpSurface);
  for (int y = 0; y < int(desc.dwHeight); ++y)
    for (int x = 0; x < int(desc.dwWidth); ++x) {
      const std::uint32_t v = value(x, y);
      // Rows are lPitch bytes apart, which may exceed width times bytes. Copying the low bytes
      // needs a little-endian machine: at 24 bits 0x00123456 is stored as 56 34 12 and its top
      // byte is dropped.
      std::memcpy(rows + std::ptrdiff_t(y) * desc.lPitch + x * bytes, &v, bytes);
    }
  require(surface->Unlock(nullptr), "Unlock");
}

inline Pixels read(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  require(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), "Lock");
  const int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
  Pixels pixels{int(desc.dwWidth), int(desc.dwHeight), {}};
  const auto* rows = static_cast<const std::uint8_t*>(desc.lpSurface);
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      // Clearing the word first leaves the high bytes zero in formats under 32 bits, so results
      // compare directly with plain numbers.
      std::uint32_t v = 0;
      std::memcpy(&v, rows + std::ptrdiff_t(y) * desc.lPitch + x * bytes, bytes);
      pixels.values.push_back(v);
    }
  require(surface->Unlock(nullptr), "Unlock");
  return pixels;
}

// A fresh headless display in `display`'s format, 1024 x 768.
class DirectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { useDisplay(kXrgb8888); }

  // Runs before the test object's members are destroyed, so surfaces and clippers kept in a
  // derived fixture are released after their windows are gone.
  void TearDown() override {
    for (HWND window : windows_) platform::gui::destroyWindow(window);
  }

  void useDisplay(const Display& display) {
    unsetenv("AVISHOW_DISPLAY");  // the test chooses the format
    // Handles from an earlier call die here, so a test that switches displays must open its
    // windows anew.
    for (HWND window : windows_) platform::gui::destroyWindow(window);
    windows_.clear();
    gui_ = &platform::gui::headless::select();
    gui_->setDisplayFormat(display.format);
    gui_->setScreenSize(1024, 768);
  }

  Ref<IDirectDraw> createDirectDraw() {
    LPDIRECTDRAW directDraw = nullptr;
    require(DirectDrawCreate(nullptr, &directDraw, nullptr), "DirectDrawCreate");
    return Ref<IDirectDraw>(directDraw);
  }

  static Ref<IDirectDrawSurface> createSurface(IDirectDraw* directDraw, DDSURFACEDESC desc) {
    LPDIRECTDRAWSURFACE surface = nullptr;
    require(directDraw->CreateSurface(&desc, &surface, nullptr), "CreateSurface");
    return Ref<IDirectDrawSurface>(surface);
  }

  static Ref<IDirectDrawSurface> createOffscreen(IDirectDraw* directDraw, DWORD width,
                                                 DWORD height) {
    return createSurface(directDraw, offscreenDesc(width, height));
  }

  // A visible window whose outer rectangle is `outer`, with a one-item menu
  // bar when asked.
  HWND openWindow(const RECT& outer, bool withMenu = false) {
    platform::gui::WindowCreation creation;
    creation.visible = true;
    if (withMenu) creation.menu = &kMenu;
    HWND window = platform::gui::createWindow(creation);
    if (!window) throw std::runtime_error("no window");
    // Recorded before it is placed, so the window is destroyed with the others if a later step
    // throws.
    windows_.push_back(window);
    platform::gui::placeWindow(window, outer.left, outer.top, outer.right - outer.left,
                               outer.bottom - outer.top, true);
    return window;
  }

  platform::gui::headless::HeadlessDriver* gui_ = nullptr;
  platform::faults::ScopedFaults faults_;

 private:
  // Static, because the window is given the menu's address, which must stay valid after openWindow
  // returns.
  inline static const resources::Menu kMenu{
      128, 0x0407, {{resources::MenuItem::Kind::Command, "&Small", 1, {}}}};
  std::vector<HWND> windows_;
};

}  // namespace ddraw_test
