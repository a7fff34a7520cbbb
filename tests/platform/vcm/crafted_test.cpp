// Hand-made files whose pictures are known exactly: uncompressed layouts
// and row orders, palettes, and RLE frames (which ffmpeg cannot encode).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vcm_fixtures.h"

using namespace vcmtest;

namespace {

Bytes masks(DWORD red, DWORD green, DWORD blue) {
  Bytes out(12);
  const DWORD values[] = {red, green, blue};
  std::memcpy(out.data(), values, sizeof values);
  return out;
}

// The picture an uncompressed frame holds, as top-down rows without padding.
Bytes rowsOf(const Bytes& frame, const BITMAPINFOHEADER& format) {
  const int height = std::abs(format.biHeight);
  const std::size_t rowBytes = std::size_t(format.biWidth) * format.biBitCount / 8;
  const std::size_t stride = (rowBytes + 3) / 4 * 4;
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    const int stored = format.biHeight > 0 ? height - 1 - y : y;
    const auto start = frame.begin() + std::ptrdiff_t(stored * stride);
    rows.insert(rows.end(), start, start + std::ptrdiff_t(rowBytes));
  }
  return rows;
}

struct LayoutCase {
  const char* name;
  BITMAPINFOHEADER format;
  Bytes extra;
  OutputKind output;  // the input's own layout
  DWORD handler = 0;
};

// Decoding into the input's own layout must give back its pixels, in the
// order the input's rows say.
TEST(VcmUncompressedLayouts, DecodeToTheirOwnPixels) {
  using testsupport::bitmapHeader;
  const DWORD dib = mmioFOURCC('D', 'I', 'B', ' ');
  const LayoutCase cases[] = {
      {"565 bit fields", bitmapHeader(6, 4, 16, BI_BITFIELDS), masks(0xF800, 0x07E0, 0x001F), k565},
      {"555 bit fields", bitmapHeader(6, 4, 16, BI_BITFIELDS), masks(0x7C00, 0x03E0, 0x001F), k555},
      {"16-bit BI_RGB into BI_RGB 16", bitmapHeader(6, 4, 16), {}, k555Rgb},
      {"16-bit odd width", bitmapHeader(5, 3, 16), {}, k555},
      {"24-bit odd width", bitmapHeader(5, 3, 24), {}, k24},
      {"24-bit top-down", bitmapHeader(6, -4, 24), {}, k24},
      {"24-bit 'DIB '", bitmapHeader(6, 4, 24, dib), {}, k24, dib},
      {"32-bit BI_RGB", bitmapHeader(6, 4, 32), {}, k32},
      {"32-bit into BI_RGB 32", bitmapHeader(6, 4, 32), {}, k32Rgb},
      {"32-bit bit fields", bitmapHeader(6, 4, 32, BI_BITFIELDS), masks(0xFF0000, 0xFF00, 0xFF), k32},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> frames;
    for (int seed = 0; seed < 2; ++seed) frames.push_back(testsupport::uncompressedFrame(c.format, seed));
    const VideoStream video = throughAviFile(c.format, c.extra, c.handler, frames);
    Decoding decoding(video.format, video.handler, c.output);
    ASSERT_EQ(decoding.beginResult(), ICERR_OK);
    for (std::size_t n = 0; n < frames.size(); ++n) {
      ASSERT_EQ(decoding.decode(video.frames[n]), ICERR_OK) << "frame " << n;
      EXPECT_EQ(colourChannels(decoding.picture(), c.output),
                colourChannels(rowsOf(frames[n], c.format), c.output))
          << "frame " << n;
    }
    EXPECT_TRUE(decoding.guardIntact());
  }
}

// Sixteen distinct colours, entry i at index i.
Bytes palette(int entries) {
  Bytes table;
  for (int i = 0; i < entries; ++i) {
    table.push_back(std::byte(i * 7));          // blue
    table.push_back(std::byte(255 - i * 16));   // green
    table.push_back(std::byte(i * 16));         // red
    table.push_back(std::byte(0));
  }
  return table;
}

// A 24-bit picture of palette indices, top-down rows.
Bytes paletted(const std::vector<std::vector<int>>& rows, const Bytes& table) {
  Bytes picture;
  for (const auto& row : rows)
    for (int index : row)
      for (int channel = 0; channel < 3; ++channel) picture.push_back(table[std::size_t(index) * 4 + channel]);
  return picture;
}

struct PaletteCase {
  const char* name;
  WORD bitCount;
  DWORD compression;
  DWORD colours;  // biClrUsed; 0: the full table
  Bytes frame;
  std::vector<std::vector<int>> expected;  // top-down rows of indices
};

TEST(VcmPalettes, IndexedFramesShowTheirColourTable) {
  const PaletteCase cases[] = {
      {"8 bits, 16 colours, bottom-up rows padded to 4 bytes", 8, BI_RGB, 16,
       bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0, 13, 14, 15, 0, 1, 2, 0, 0}),
       {{13, 14, 15, 0, 1, 2}, {7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}}},
      {"4 bits, the full table", 4, BI_RGB, 0,
       bytes({0x12, 0x34, 0x50, 0, 0xAB, 0xCD, 0xE0, 0}),
       {{10, 11, 12, 13, 14}, {1, 2, 3, 4, 5}}},
      // Runs, absolute runs padded to a word, end of line and of bitmap.
      {"RLE8", 8, BI_RLE8, 16,
       bytes({8, 1, 0, 0,                                        // bottom row: 8 × colour 1
              0, 4, 2, 3, 4, 5, 4, 6, 0, 0,                      // 2 3 4 5, then 4 × 6
              3, 7, 5, 8, 0, 0,                                  // 3 × 7, 5 × 8
              0, 3, 9, 10, 11, 0, 5, 12, 0, 1}),                 // 9 10 11, 5 × 12; the end
       {{9, 10, 11, 12, 12, 12, 12, 12},
        {7, 7, 7, 8, 8, 8, 8, 8},
        {2, 3, 4, 5, 6, 6, 6, 6},
        {1, 1, 1, 1, 1, 1, 1, 1}}},
      // Runs alternate their two nibbles; absolute nibbles padded to a word.
      {"RLE4", 4, BI_RLE4, 0,
       bytes({8, 0x12, 0, 0,                       // bottom row: 1 2 1 2 1 2 1 2
              0, 5, 0x34, 0x56, 0x70, 0, 3, 0x89,  // 3 4 5 6 7, then 8 9 8
              0, 1}),
       {{3, 4, 5, 6, 7, 8, 9, 8}, {1, 2, 1, 2, 1, 2, 1, 2}}},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG width = LONG(c.expected.front().size());
    const LONG height = LONG(c.expected.size());
    BITMAPINFOHEADER format = testsupport::bitmapHeader(width, height, c.bitCount, c.compression);
    format.biClrUsed = c.colours;
    const Bytes table = palette(c.colours ? int(c.colours) : 1 << c.bitCount);
    const VideoStream video = throughAviFile(format, table, 0, {c.frame});
    Decoding decoding(video.format, video.handler, k24);
    ASSERT_EQ(decoding.beginResult(), ICERR_OK);
    ASSERT_EQ(decoding.decode(video.frames[0]), ICERR_OK);
    EXPECT_EQ(decoding.picture(), paletted(c.expected, table));
    EXPECT_TRUE(decoding.guardIntact());
  }
}

}  // namespace
