// Palettised streams whose palette changes during the stream: every frame,
// decoded with the format in effect at it, shows the colours that ffmpeg's
// decode of the file shows, also when the decoding starts after a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcm_fixtures.h"

using namespace vcmtest;

namespace {

constexpr LONG kWidth = 16;
constexpr LONG kHeight = 8;
constexpr int kFrames = 8;

struct PaletteCase {
  const char* name;
  WORD bitCount;
  DWORD compression;
};

std::ostream& operator<<(std::ostream& out, const PaletteCase& c) { return out << c.name; }

// A run-length frame that sets every pixel with absolute runs, row by row
// from the bottom: whole on its own, so a decoding may start at any frame.
Bytes rleFrame(WORD bitCount, int seed) {
  const int rowBytes = kWidth * bitCount / 8;  // even, as absolute runs must be
  const Bytes pixels = testsupport::patternBytes(std::size_t(rowBytes * kHeight), seed);
  Bytes frame;
  for (int row = 0; row < kHeight; ++row) {
    frame.push_back(std::byte{0});
    frame.push_back(std::byte(kWidth));
    const auto from = pixels.begin() + row * rowBytes;
    frame.insert(frame.end(), from, from + rowBytes);
    frame.insert(frame.end(), {std::byte{0}, std::byte{0}});  // end of the row
  }
  frame.insert(frame.end(), {std::byte{0}, std::byte{1}});  // end of the picture
  return frame;
}

std::vector<Bytes> framesOf(const PaletteCase& c, const BITMAPINFOHEADER& header) {
  std::vector<Bytes> frames;
  for (int n = 0; n < kFrames; ++n)
    frames.push_back(c.compression == BI_RGB ? testsupport::uncompressedFrame(header, n)
                                             : rleFrame(c.bitCount, n));
  return frames;
}

class VcmPaletteChanges : public testing::TestWithParam<PaletteCase> {};

TEST_P(VcmPaletteChanges, ShowEachFrameInTheColoursFfmpegShows) {
  const PaletteCase& c = GetParam();
  const BITMAPINFOHEADER header = testsupport::bitmapHeader(kWidth, kHeight, c.bitCount, c.compression);
  TempDir dir;
  const auto file = paletteChangingClip(dir, header, framesOf(c, header));
  const VideoStream video = readVideoStream(file);
  ASSERT_EQ(video.frames.size(), std::size_t(kFrames));
  const auto expected = ffmpegPictures(file, k32, kWidth, kHeight);
  ASSERT_EQ(expected.size(), std::size_t(kFrames));
  ASSERT_NE(colourChannels(expected[1], k32), colourChannels(expected[2], k32))
      << "the fixture's palette change shows nowhere";

  Decoding inOrder(video.format, video.handler, k32);
  ASSERT_EQ(inOrder.beginResult(), ICERR_OK);
  for (int n = 0; n < kFrames; ++n) {
    ASSERT_EQ(inOrder.decode(video.frames[std::size_t(n)], video.frameFormats[std::size_t(n)]), ICERR_OK)
        << "frame " << n;
    EXPECT_EQ(colourChannels(inOrder.picture(), k32), colourChannels(expected[std::size_t(n)], k32))
        << "frame " << n << ", decoded in order";
  }

  constexpr std::size_t kAfterBoth = 6;
  Decoding fromThere(video.frameFormats[kAfterBoth], video.handler, k32);
  ASSERT_EQ(fromThere.beginResult(), ICERR_OK);
  ASSERT_EQ(fromThere.decode(video.frames[kAfterBoth]), ICERR_OK);
  EXPECT_EQ(colourChannels(fromThere.picture(), k32), colourChannels(expected[kAfterBoth], k32))
      << "frame " << kAfterBoth << ", decoded first";
}

INSTANTIATE_TEST_SUITE_P(Formats, VcmPaletteChanges,
                         testing::Values(PaletteCase{"raw8", 8, BI_RGB}, PaletteCase{"raw4", 4, BI_RGB},
                                         PaletteCase{"rle8", 8, BI_RLE8}, PaletteCase{"rle4", 4, BI_RLE4}),
                         [](const testing::TestParamInfo<PaletteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
