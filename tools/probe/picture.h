// The picture a player draws at its natural size, as 8-bit RGB, and its PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AviPlayer.h"
#include "ddraw.h"
#include "headless_devices.h"

namespace probe {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top-down, three bytes a pixel
};

// An offscreen surface of the frame's size in the display's format; empty
// when none can be made.
ComRef<IDirectDrawSurface> frameSurface(IDirectDraw* directDraw, const RECT& frame);

// The player's latest picture, copied through its own surface into a
// surface of the display's format as the main window's Small mode does;
// empty when it draws nothing.
Picture drawnPicture(CAviPlayer& player, IDirectDraw* directDraw, const RECT& frame);

// False when the file cannot be written.
bool writePng(const Picture& picture, const std::string& path);

}  // namespace probe
