// Files that ffmpeg makes in each codec, decoded through the manager into the
// player's output formats and compared with ffmpeg's own decode of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vcm_fixtures.h"

using namespace vcmtest;

namespace {

struct CodecCase {
  const char* name;
  std::string encoding;  // ffmpeg's output options
  int width = 96;
  int height = 64;
  bool lossless = false;
  // Pictures come out this many frames late (B-frames, held back to be
  // shown in display order).
  int lag = 0;
  const char* encoder = nullptr;  // skip unless ffmpeg has it
  // Told to the decompressor before the first frame (0: nothing told).
  DWORD_PTR framePeriodMicroseconds = 0;
  // The period is too short for one thread: frame threads hold back one
  // picture each beyond the first, on top of the lag.
  bool onFrameThreads = false;
  int frames = 6;
};

// Every lossy picture must be this close to ffmpeg's decode of it: the same
// decoder with the same conversion, so only a changed rounding or dither
// may differ; a wrong matrix, row order or offset falls far below it.
constexpr double kLossyPsnr = 45;

std::ostream& operator<<(std::ostream& out, const CodecCase& c) { return out << c.name; }

class VcmCodecFiles : public testing::TestWithParam<CodecCase> {};

// Three passes through the file, as a looping player makes them: each frame
// in turn, then drains for the pictures held back. The second pass has a
// dropped frame (0 bytes) amid the others, which must not end the stream
// as a drain does; the third begins with a second BEGIN, as a player's
// going back does, and holds as many pictures back as the first.
TEST_P(VcmCodecFiles, DecodeAsFfmpegDoesIntoEveryPlayerFormat) {
  const CodecCase& c = GetParam();
  if (c.encoder && !ffmpegHasEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder;
  TempDir dir;
  const auto file = ffmpegClip(dir, c.encoding, c.width, c.height, c.frames);
  const VideoStream video = readVideoStream(file);
  ASSERT_EQ(video.frames.size(), std::size_t(c.frames)) << c.name;
  ASSERT_EQ(video.header().biWidth, c.width) << c.name;
  ASSERT_EQ(std::abs(video.header().biHeight), c.height) << c.name;
  const std::size_t lag = std::size_t(c.lag + (c.onFrameThreads ? frameThreadsHere() - 1 : 0));
  ASSERT_LT(lag, video.frames.size()) << c.name;
  constexpr std::size_t kDroppedBefore = 3;

  for (const OutputKind& kind : kPlayerOutputs) {
    SCOPED_TRACE(std::string(c.name) + " into " + kind.name);
    const auto expected = ffmpegPictures(file, kind, c.width, c.height);
    ASSERT_EQ(expected.size(), video.frames.size());
    Decoding decoding(video.format, video.handler, kind);
    ASSERT_NE(decoding.hic(), nullptr) << "no decompressor located";
    ASSERT_EQ(decoding.beginResult(), ICERR_OK);
    if (c.framePeriodMicroseconds != 0) {
      ASSERT_EQ(
          ICSendMessage(decoding.hic(), ICM_DECOMPRESS_SET_PERIOD, c.framePeriodMicroseconds, 0),
          ICERR_OK);
    }
    const auto expectPicture = [&](std::size_t n) {
      const Bytes got = decoding.picture();
      if (c.lossless)
        EXPECT_EQ(colourChannels(got, kind), colourChannels(expected[n], kind)) << "picture " << n;
      else
        EXPECT_GE(psnr(got, expected[n], kind), kLossyPsnr) << "picture " << n;
    };
    const auto expectNoPicture = [&](LRESULT result, const Bytes& before, const char* what) {
      EXPECT_EQ(result, ICERR_DONTDRAW) << what;
      EXPECT_EQ(decoding.picture(), before) << what << " changed the picture";
    };

    for (int pass = 1; pass <= 3; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      if (pass == 3) {
        ASSERT_EQ(ICSendMessage(decoding.hic(), ICM_DECOMPRESS_BEGIN, DWORD_PTR(decoding.in()),
                                DWORD_PTR(decoding.out())),
                  ICERR_OK);
      }
      for (std::size_t n = 0; n < video.frames.size(); ++n) {
        if (pass == 2 && n == kDroppedBefore) {
          const Bytes before = decoding.picture();
          expectNoPicture(decoding.decode(Bytes{}), before, "a dropped frame");
        }
        const Bytes before = decoding.picture();
        const LRESULT result = decoding.decode(video.frames[n]);
        if (n < lag) {
          expectNoPicture(result, before, "a frame held back");
          continue;
        }
        ASSERT_EQ(result, ICERR_OK) << "frame " << n;
        expectPicture(n - lag);
      }
      for (std::size_t n = video.frames.size() - lag; n < video.frames.size(); ++n) {
        ASSERT_EQ(decoding.drain(), ICERR_OK) << "drained for picture " << n;
        expectPicture(n);
      }
      const Bytes last = decoding.picture();
      expectNoPicture(decoding.drain(), last, "a drain with nothing held back");
    }
    EXPECT_TRUE(decoding.guardIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VcmCodecFiles,
    testing::Values(
        CodecCase{.name = "raw8_palette", .encoding = "-c:v rawvideo -pix_fmt pal8", .lossless = true},
        CodecCase{.name = "raw16", .encoding = "-c:v rawvideo -pix_fmt rgb555le", .lossless = true},
        CodecCase{.name = "raw16_odd_width",
                  .encoding = "-c:v rawvideo -pix_fmt rgb555le",
                  .width = 61,
                  .height = 45,
                  .lossless = true},
        CodecCase{.name = "raw24_odd_width",
                  .encoding = "-c:v rawvideo -pix_fmt bgr24",
                  .width = 61,
                  .height = 45,
                  .lossless = true},
        CodecCase{.name = "raw32", .encoding = "-c:v rawvideo -pix_fmt bgra", .lossless = true},
        CodecCase{.name = "msvideo1", .encoding = "-c:v msvideo1"},
        CodecCase{.name = "cinepak", .encoding = "-c:v cinepak"},
        CodecCase{.name = "mjpeg", .encoding = "-c:v mjpeg -pix_fmt yuvj422p"},
        CodecCase{.name = "mpeg4_XVID", .encoding = "-c:v mpeg4 -vtag XVID"},
        CodecCase{.name = "mpeg4_xvid_lower_case", .encoding = "-c:v mpeg4 -vtag xvid"},
        // A width that SIMD conversion does not divide into whole blocks.
        CodecCase{.name = "mpeg4_DIVX_width_100", .encoding = "-c:v mpeg4 -vtag DIVX", .width = 100, .height = 60},
        CodecCase{.name = "mpeg4_DX50", .encoding = "-c:v mpeg4 -vtag DX50"},
        CodecCase{.name = "mpeg4_FMP4", .encoding = "-c:v mpeg4 -vtag FMP4"},
        CodecCase{.name = "mpeg4_b_frames", .encoding = "-c:v mpeg4 -bf 2 -vtag XVID", .lag = 1},
        CodecCase{.name = "h264", .encoding = "-c:v libx264 -bf 0 -pix_fmt yuv420p", .encoder = "libx264"},
        CodecCase{.name = "h264_b_frames",
                  .encoding = "-c:v libx264 -bf 3 -pix_fmt yuv420p",
                  .lag = 2,
                  .encoder = "libx264"},
        // A light stream at its own period stays on one thread.
        CodecCase{.name = "h264_at_15_fps",
                  .encoding = "-c:v libx264 -bf 3 -pix_fmt yuv420p",
                  .lag = 2,
                  .encoder = "libx264",
                  .framePeriodMicroseconds = 66'667},
        // Heavy streams, on frame threads through drains and a later BEGIN.
        CodecCase{.name = "h264_frame_threads",
                  .encoding = "-c:v libx264 -bf 0 -pix_fmt yuv420p",
                  .encoder = "libx264",
                  .framePeriodMicroseconds = kHeavyFramePeriodMicroseconds,
                  .onFrameThreads = true,
                  .frames = 12},
        CodecCase{.name = "h264_b_frames_frame_threads",
                  .encoding = "-c:v libx264 -bf 3 -pix_fmt yuv420p",
                  .lag = 2,
                  .encoder = "libx264",
                  .framePeriodMicroseconds = kHeavyFramePeriodMicroseconds,
                  .onFrameThreads = true,
                  .frames = 14},
        CodecCase{.name = "mpeg4_b_frames_frame_threads",
                  .encoding = "-c:v mpeg4 -bf 2 -vtag XVID",
                  .lag = 1,
                  .framePeriodMicroseconds = kHeavyFramePeriodMicroseconds,
                  .onFrameThreads = true,
                  .frames = 12},
        CodecCase{.name = "huffyuv", .encoding = "-c:v huffyuv -pix_fmt yuv422p", .lossless = true},
        CodecCase{.name = "huffyuv_rgb", .encoding = "-c:v huffyuv -pix_fmt rgb24", .lossless = true},
        CodecCase{.name = "ffvhuff", .encoding = "-c:v ffvhuff -pix_fmt yuv420p", .lossless = true},
        CodecCase{.name = "ffv1", .encoding = "-c:v ffv1 -pix_fmt yuv420p", .lossless = true},
        // Whole 16-pixel blocks, converted straight into the DIB, but not
        // whole 32-pixel ones.
        CodecCase{.name = "ffv1_width_80",
                  .encoding = "-c:v ffv1 -pix_fmt yuv420p",
                  .width = 80,
                  .height = 48,
                  .lossless = true},
        CodecCase{.name = "ffv1_odd_size",
                  .encoding = "-c:v ffv1 -pix_fmt yuv444p",
                  .width = 61,
                  .height = 45,
                  .lossless = true}),
    [](const testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace
