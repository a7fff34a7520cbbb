/*
 * Copies what a player draws out of a DirectDraw surface and writes it as a PNG. drawnPicture has
 * the player blit into a fresh surface from frameSurface, then readPicture locks that surface and
 * unpacks each pixel through channel. A surface that cannot be made or locked yields an empty
 * picture, which writePng answers with false.
 */
#include "picture.h"

#include <png.h>

#include <bit>
#include <cstring>

#include "headless_devices.h"

namespace probe {
namespace {

// A channel of `mask` in a display pixel, widened to 8 bits by repeating
// its bits, so that full intensity stays full.
std::uint8_t channel(std::uint32_t pixel, DWORD mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t value = (pixel & mask) >> shift;
  if (bits >= 8) return std::uint8_t(value >> (bits - 8));
  std::uint32_t widened = 0;
  int filled = 0;
  // A 5-bit value of 16 goes in twice, giving 528 in 10 bits, and dropping the 2 extra bits leaves
  // 132; 31 becomes 1023 and then 255.
  for (; filled < 8; filled += bits) widened = widened << bits | value;
  return std::uint8_t(widened >> (filled - 8));
}

Picture readPicture(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return {};
  const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
  const std::size_t bytes = format.dwRGBBitCount / 8;
  Picture picture{int(desc.dwWidth), int(desc.dwHeight), {}};
  picture.rgb.reserve(std::size_t(picture.width) * picture.height * 3);
  const auto* rows = static_cast<const std::uint8_t*>(desc.lpSurface);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t pixel = 0;
      // Rows lie lPitch bytes apart, which can be more than the pixels take up. Copying just the
      // pixel's own bytes into a zeroed word serves 16, 24 and 32 bits alike and keeps the last
      // pixel's read inside its row.
      std::memcpy(&pixel, rows + std::ptrdiff_t(y) * desc.lPitch + std::ptrdiff_t(x * bytes), bytes);
      picture.rgb.push_back(channel(pixel, format.dwRBitMask));
      picture.rgb.push_back(channel(pixel, format.dwGBitMask));
      picture.rgb.push_back(channel(pixel, format.dwBBitMask));
    }
  }
  surface->Unlock(nullptr);
  return picture;
}

}  // namespace

ComRef<IDirectDrawSurface> frameSurface(IDirectDraw* directDraw, const RECT& frame) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  // No pixel format is asked for, so DirectDraw gives the surface the display's own.
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  desc.dwWidth = DWORD(frame.right - frame.left);
  desc.dwHeight = DWORD(frame.bottom - frame.top);
  LPDIRECTDRAWSURFACE surface = nullptr;
  if (directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) return {};
  return ComRef<IDirectDrawSurface>(surface);
}

Picture drawnPicture(CAviPlayer& player, IDirectDraw* directDraw, const RECT& frame) {
  const ComRef<IDirectDrawSurface> surface = frameSurface(directDraw, frame);
  if (!surface) return {};
  player.BltFastTo(0, 0, surface.get());
  return readPicture(surface.get());
}

bool writePng(const Picture& picture, const std::string& path) {
  if (picture.rgb.empty()) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGB;
  // The stride counts components, three a pixel with no padding; being positive, it says the top
  // row comes first.
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(),
                                               picture.width * 3, nullptr) != 0;
  png_image_free(&image);
  return written;
}

}  // namespace probe
