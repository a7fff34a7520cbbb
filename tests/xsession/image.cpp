/*
 * Reduces, examines and saves pixels read from a screen. atDepth and dark judge single colours;
 * wordsIn applies dark column by column to find text, and savePng writes the image row by row
 * through libpng. Rows and columns passed in must lie inside the image, because Image::at does not
 * check them.
 */
#include "tests/xsession/image.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace xsession {

// The result is for comparing, not showing: channels are shifted down, not scaled back. At depth
// 16, 0xFF8040 gives 0x1F2008.
std::uint32_t atDepth(std::uint32_t xrgb, int depth) {
  int redBits = 8, greenBits = 8, blueBits = 8;
  if (depth == 16) {
    redBits = 5, greenBits = 6, blueBits = 5;
  } else if (depth == 15) {
    redBits = 5, greenBits = 5, blueBits = 5;
  }
  const auto keep = [](std::uint32_t channel, int bits) { return channel >> (8 - bits); };
  return keep(xrgb >> 16 & 0xFF, redBits) << 16 | keep(xrgb >> 8 & 0xFF, greenBits) << 8 |
         keep(xrgb & 0xFF, blueBits);
}

bool dark(std::uint32_t xrgb) {
  const int r = xrgb >> 16 & 0xFF, g = xrgb >> 8 & 0xFF, b = xrgb & 0xFF;
  // The weights add up to 1000, so a grey of 109 is dark and 110 is not.
  return (r * 299 + g * 587 + b * 114) / 1000 < 110;
}

std::vector<Span> wordsIn(const Image& image, int top, int bottom, int joinGap) {
  std::vector<Span> words;
  for (int x = 0; x < image.width; ++x) {
    bool found = false;
    for (int y = top; y < bottom && !found; ++y) found = dark(image.at(x, y));
    if (!found) continue;
    if (words.empty() || x - (words.back().end - 1) > joinGap) words.push_back({x, x});
    words.back().end = x + 1;
  }
  return words;
}

void Image::savePng(const std::filesystem::path& path) const {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng: out of memory");
  }
  // Created before setjmp, so that a jump back from libpng skips no destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed writing " + path.string());
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = at(x, y);
      row[x * 3] = pixel >> 16 & 0xFF;
      row[x * 3 + 1] = pixel >> 8 & 0xFF;
      row[x * 3 + 2] = pixel & 0xFF;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace xsession
