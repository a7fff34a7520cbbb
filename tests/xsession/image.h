// Pixels read back from an X screen, one 0x00RRGGBB word per pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace xsession {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> xrgb;  // rows top-down

  std::uint32_t at(int x, int y) const { return xrgb[static_cast<std::size_t>(y) * width + x]; }
  // Writes a PNG; throws std::runtime_error when the file cannot be written.
  void savePng(const std::filesystem::path& path) const;
};

// A colour as a screen of this depth keeps it: 5-6-5 bits at depth 16,
// 5-5-5 at depth 15, all eight bits per channel otherwise.
std::uint32_t atDepth(std::uint32_t xrgb, int depth);
inline bool sameColourAtDepth(std::uint32_t a, std::uint32_t b, int depth) {
  return atDepth(a, depth) == atDepth(b, depth);
}

// Dark as text on a light theme is.
bool dark(std::uint32_t xrgb);

struct Span {
  int begin = 0;  // the first column
  int end = 0;    // past the last
};

// Words on a band of rows [top, bottom): runs of columns with dark pixels,
// with gaps of up to `joinGap` columns inside one word.
std::vector<Span> wordsIn(const Image& image, int top, int bottom, int joinGap);

}  // namespace xsession
