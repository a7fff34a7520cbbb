// The pixel formats a surface can have: the display formats this system
// runs on. A surface in any other format is refused, so every blit and
// scan-out knows its pixels exactly.
#pragma once

#include <optional>

#include "ddraw.h"
#include "platform/gui/display.h"

namespace platform::ddraw {

enum class Format {
  Indexed8,  // palettised; shown through a fixed 3-3-2 palette
  Rgb555,
  Rgb565,
  Rgb888,    // three bytes: blue, green, red
  Xrgb8888,  // the top byte is not shown
};

int bytesPerPixel(Format format);
DDPIXELFORMAT describe(Format format);

std::optional<Format> formatOf(const DDPIXELFORMAT& description);
std::optional<Format> formatOf(const gui::PixelFormat& display);

}  // namespace platform::ddraw
