// The picture a player draws at its natural size, as 8-bit RGB, and its PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AviPlayer.h"
#include "ddraw.h"

namespace probe {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top-down, three bytes a pixel
};

// The player's latest picture, copied through its own surface into a
// surface of the display's format as the main window's Small mode does;
// empty when it draws nothing.
Picture drawnPicture(CAviPlayer& player, IDirectDraw* directDraw, const RECT& frame);

// False when the file cannot be written.
bool writePng(const Picture& picture, const std::string& path);

}  // namespace probe
