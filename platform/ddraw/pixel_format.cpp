/*
 * Translates between the surface formats and their descriptions by DirectDraw and by the display.
 * Both directions use one table: by position when the format is known, by exact bit count and
 * colour masks when it is sought. A description that matches no entry gives nullopt, which callers
 * have to handle.
 */
#include "platform/ddraw/pixel_format.h"

#include <array>

namespace platform::ddraw {
namespace {

struct Layout {
  Format format;
  DWORD bits;
  DWORD red, green, blue;
};

// Must stay in the order of the Format enumerators, because layoutOf uses the enum value as index.
// Indexed8 has zero masks, as its pixels are palette indices.
constexpr std::array<Layout, 5> kLayouts{{
    {Format::Indexed8, 8, 0, 0, 0},
    {Format::Rgb555, 16, 0x7C00, 0x03E0, 0x001F},
    {Format::Rgb565, 16, 0xF800, 0x07E0, 0x001F},
    {Format::Rgb888, 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {Format::Xrgb8888, 32, 0xFF0000, 0x00FF00, 0x0000FF},
}};

const Layout& layoutOf(Format format) { return kLayouts[static_cast<std::size_t>(format)]; }

// The bit count alone is not enough: Rgb555 and Rgb565 both have 16 bits and differ in their red
// and green masks.
std::optional<Format> find(DWORD bits, DWORD red, DWORD green, DWORD blue) {
  for (const Layout& layout : kLayouts) {
    if (layout.bits == bits && layout.red == red && layout.green == green && layout.blue == blue)
      return layout.format;
  }
  return std::nullopt;
}

}  // namespace

int bytesPerPixel(Format format) { return int(layoutOf(format).bits / 8); }

DDPIXELFORMAT describe(Format format) {
  const Layout& layout = layoutOf(format);
  DDPIXELFORMAT description{};
  description.dwSize = sizeof(DDPIXELFORMAT);
  description.dwFlags = DDPF_RGB | (format == Format::Indexed8 ? DDPF_PALETTEINDEXED8 : 0);
  description.dwRGBBitCount = layout.bits;
  description.dwRBitMask = layout.red;
  description.dwGBitMask = layout.green;
  description.dwBBitMask = layout.blue;
  return description;
}

std::optional<Format> formatOf(const DDPIXELFORMAT& description) {
  if (description.dwSize != sizeof(DDPIXELFORMAT) || !(description.dwFlags & DDPF_RGB) ||
      description.dwRGBAlphaBitMask != 0)
    return std::nullopt;
  const bool indexed = description.dwFlags & DDPF_PALETTEINDEXED8;
  const std::optional<Format> format =
      find(description.dwRGBBitCount, description.dwRBitMask, description.dwGBitMask,
           description.dwBBitMask);
  // The palette flag must agree with the match: 8 bits with zero masks but no flag is refused, and
  // so is a 16-bit layout with it.
  if (format && (*format == Format::Indexed8) != indexed) return std::nullopt;
  return format;
}

std::optional<Format> formatOf(const gui::PixelFormat& display) {
  // A palettised display is accepted without a look at its bit count or masks.
  if (display.palettized()) return Format::Indexed8;
  return find(display.bitsPerPixel, display.redMask, display.greenMask, display.blueMask);
}

}  // namespace platform::ddraw
