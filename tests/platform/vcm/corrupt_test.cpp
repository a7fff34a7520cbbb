// Truncated and corrupt frames: the decompressor reports them or shows what
// the codec makes of them, but never writes outside the picture, and a
// frame that fails leaves the picture as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vcm_fixtures.h"

using namespace vcmtest;

namespace {

struct CorruptCase {
  const char* name;
  std::string encoding;
  const char* encoder = nullptr;
};

std::ostream& operator<<(std::ostream& out, const CorruptCase& c) { return out << c.name; }

// Bytes changed at places and to values that differ with the seed; the
// first bytes, where headers sit, are hit as often as the rest.
Bytes corrupted(Bytes frame, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  const int changes = 1 + int(next() >> 28);
  for (int i = 0; i < changes && !frame.empty(); ++i) {
    const std::size_t at = (next() >> 8) % std::min<std::size_t>(frame.size(), i % 2 ? frame.size() : 64);
    frame[at] ^= std::byte(1 + (next() >> 24) % 255);
  }
  return frame;
}

// One damaged frame: reported or shown, contained either way. A frame cut
// to nothing makes no picture.
void expectContained(Decoding& decoding, const Bytes& frame, const std::string& what) {
  const Bytes before = decoding.dib();
  const LRESULT result = decoding.decode(frame);
  EXPECT_TRUE(result == ICERR_OK || result == ICERR_BADFRAME || result == ICERR_DONTDRAW)
      << what << ": result " << result;
  if (result != ICERR_OK) {
    EXPECT_EQ(decoding.dib(), before) << what << ": no picture, yet the picture changed";
  }
  EXPECT_TRUE(decoding.guardIntact()) << what << ": wrote past the picture";
}

class VcmDamagedFrames : public testing::TestWithParam<CorruptCase> {};

TEST_P(VcmDamagedFrames, StayInsideThePictureAndAKeyFrameRecovers) {
  const CorruptCase& c = GetParam();
  if (c.encoder && !ffmpegHasEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder;
  TempDir dir;
  const auto file = ffmpegClip(dir, "-g 2 " + c.encoding, 100, 60, 4);
  const VideoStream video = readVideoStream(file);
  const auto expected = ffmpegPictures(file, k32, 100, 60);
  ASSERT_FALSE(video.frames.empty());

  for (const OutputKind& kind : {k565, k32}) {
    SCOPED_TRACE(std::string(c.name) + " into " + kind.name);
    Decoding decoding(video.format, video.handler, kind);
    ASSERT_EQ(decoding.beginResult(), ICERR_OK);
    ASSERT_EQ(decoding.decode(video.frames[0]), ICERR_OK);
    for (std::uint32_t round = 0; round < 12; ++round) {
      for (std::size_t n = 0; n < video.frames.size(); ++n) {
        const Bytes& frame = video.frames[n];
        const std::string where = "frame " + std::to_string(n) + ", round " + std::to_string(round);
        expectContained(decoding, Bytes(frame.begin(), frame.begin() + std::ptrdiff_t(frame.size() * round / 12)),
                        "truncated, " + where);
        expectContained(decoding, corrupted(frame, round * 100 + std::uint32_t(n)), "corrupt, " + where);
      }
    }
    if (kind.bitCount == 32) {
      ASSERT_EQ(decoding.decode(video.frames[0]), ICERR_OK) << "the first key frame again";
      EXPECT_GE(psnr(decoding.picture(), expected[0], kind), 45) << "after the damaged frames";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VcmDamagedFrames,
    testing::Values(CorruptCase{"raw24", "-c:v rawvideo -pix_fmt bgr24"},
                    CorruptCase{"raw8_palette", "-c:v rawvideo -pix_fmt pal8"},
                    CorruptCase{"msvideo1", "-c:v msvideo1"},
                    CorruptCase{"cinepak", "-c:v cinepak"},
                    CorruptCase{"mjpeg", "-c:v mjpeg"},
                    CorruptCase{"mpeg4", "-c:v mpeg4 -vtag XVID"},
                    CorruptCase{"h264", "-c:v libx264 -bf 0 -pix_fmt yuv420p", "libx264"},
                    CorruptCase{"huffyuv", "-c:v huffyuv -pix_fmt yuv422p"},
                    CorruptCase{"ffv1", "-c:v ffv1 -pix_fmt yuv420p"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

// A short frame of uncompressed pixels cannot be decoded: it is refused.
TEST(VcmDamagedFrames, ATruncatedUncompressedFrameFailsAndChangesNothing) {
  const BITMAPINFOHEADER format = testsupport::bitmapHeader(8, 4, 24);
  const Bytes frame = testsupport::uncompressedFrame(format, 3);
  const VideoStream video = throughAviFile(format, {}, 0, {frame});
  Decoding decoding(video.format, video.handler, k24);
  ASSERT_EQ(decoding.decode(video.frames[0]), ICERR_OK);
  const Bytes before = decoding.dib();
  EXPECT_EQ(decoding.decode(Bytes(frame.begin(), frame.end() - 1)), ICERR_BADFRAME) << "one byte short";
  EXPECT_EQ(decoding.dib(), before) << "the failed frame changed the picture";
}

// A stream whose frames hold pictures of another size than its format
// says: nothing is scaled or cropped into the DIB, the frames are refused.
TEST(VcmDamagedFrames, PicturesOfAnotherSizeThanTheFormatAreRefused) {
  TempDir dir;
  const VideoStream clip = readVideoStream(ffmpegClip(dir, "-c:v mjpeg", 100, 60, 2));
  const BITMAPINFOHEADER format =
      testsupport::bitmapHeader(96, 64, 24, mmioFOURCC('M', 'J', 'P', 'G'));
  const VideoStream video = throughAviFile(format, {}, 0, clip.frames);
  Decoding decoding(video.format, video.handler, k24);
  ASSERT_EQ(decoding.beginResult(), ICERR_OK);
  const Bytes black = decoding.dib();
  for (std::size_t n = 0; n < video.frames.size(); ++n) {
    EXPECT_EQ(decoding.decode(video.frames[n]), ICERR_BADFRAME) << "frame " << n;
    EXPECT_EQ(decoding.dib(), black) << "frame " << n << " changed the picture";
  }
  EXPECT_TRUE(decoding.guardIntact());
}

// RLE frames that point outside the picture: runs past the row's end,
// moves past the top, absolute runs longer than the frame, lines after the
// last, no end marker.
TEST(VcmDamagedFrames, HostileRleFramesStayInsideThePicture) {
  const Bytes hostile[] = {
      bytes({255, 1, 255, 2, 255, 3, 0, 1}),
      bytes({0, 2, 255, 255, 4, 5, 0, 2, 3, 200, 9, 9, 0, 1}),
      bytes({0, 255, 1, 2, 3}),
      bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 1, 8, 1, 8, 1}),
      bytes({8, 1, 8, 2, 8, 3, 8, 4, 8, 5, 8, 6}),
      bytes({0, 2}),
      bytes({0}),
  };
  for (const DWORD compression : {BI_RLE8, BI_RLE4}) {
    const WORD bits = compression == BI_RLE8 ? 8 : 4;
    BITMAPINFOHEADER format = testsupport::bitmapHeader(8, 4, bits, compression);
    format.biClrUsed = 16;
    const VideoStream video = throughAviFile(format, Bytes(16 * 4, std::byte{0x40}), 0,
                                             std::vector<Bytes>(std::begin(hostile), std::end(hostile)));
    for (const OutputKind& kind : {k565, k24}) {
      Decoding decoding(video.format, video.handler, kind);
      ASSERT_EQ(decoding.beginResult(), ICERR_OK) << bits << "-bit RLE into " << kind.name;
      for (std::size_t n = 0; n < video.frames.size(); ++n)
        expectContained(decoding, video.frames[n],
                        std::to_string(bits) + "-bit RLE into " + kind.name + ", frame " + std::to_string(n));
    }
  }
}

}  // namespace
