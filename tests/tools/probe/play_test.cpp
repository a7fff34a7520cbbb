// What one pass through a file plays, as the probe reports it: the frames
// decoded and the sound written, how far sound and picture lie apart, and
// the picture and sound it dumps, against ffmpeg's decode and the track.
#include <algorithm>

#include "probe_fixture.h"
#include "tests/platform/vcm/vcm_fixtures.h"

using namespace probetest;
using nlohmann::json;

namespace {

const WAVEFORMATEX kMono8k = testsupport::pcmFormat(1, 8000, 16);

json playOf(const std::string& path) {
  const ProbeRun run = runProbe({"--json", "--play", path});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto objects = run.objects();
  return objects.empty() ? json() : objects.front()["play"];
}

TEST_F(ProbeTest, CountsWhatOnePassDecodesAndWrites) {
  // A frame of a few bytes where a whole picture belongs does not decode.
  testsupport::AviWriter avi;
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(32, 24, 24);
  const int video = avi.addStream(testsupport::videoStream(picture, {.rate = 10}));
  for (int n = 0; n < 10; ++n)
    avi.addChunk(video, n == 4 ? testsupport::patternBytes(10, n)
                               : testsupport::uncompressedFrame(picture, n));
  avi.build().save(file("short_frame.avi"));

  struct Case {
    std::string name;
    std::string path;
    int decoded, undrawn, failed;
    int soundBytes, silenceBytes;
    double passMs;
  };
  const Case cases[] = {
      // Ten frames of 100 ms; the tick at 1000 ms begins the next pass.
      {"video only", writeClip("video.avi", {}), 10, 0, 0, 0, 0, 999},
      {"a frame that does not decode", file("short_frame.avi"), 9, 0, 1, 0, 0, 999},
      // Chunks of 1600 bytes: frame 0's at Start, then frames 1 to 9 one a
      // tick; the track ends after frame 4, so the last five chunks are
      // silence. Two ticks more while the last chunk plays: the tick at
      // 1100 ms begins the next pass.
      {"sound for half the frames", writeClip("half.avi", {.sound = kMono8k, .soundFrames = 5}),
       10, 0, 0, 8000, 8000, 1099},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json play = playOf(c.path);
    EXPECT_EQ(play["started"], true);
    EXPECT_EQ(play["cut_off"], false);
    EXPECT_EQ(play["frames_decoded"], c.decoded);
    EXPECT_EQ(play["frames_without_picture"], c.undrawn);
    EXPECT_EQ(play["frames_failed"], c.failed);
    EXPECT_EQ(play["sound_bytes"], c.soundBytes);
    EXPECT_EQ(play["silence_bytes"], c.silenceBytes);
    EXPECT_EQ(play["pass_ms"], c.passMs);
  }
}

TEST_F(ProbeTest, CutsOffAPassAfterTenMinutes) {
  const json play = playOf(writeClip("slow.avi", {.frames = 700, .rate = 1, .width = 16, .height = 16}));
  EXPECT_EQ(play["cut_off"], true);
  EXPECT_EQ(play["pass_ms"], 600000.0);
  EXPECT_EQ(play["frames_decoded"], 601) << "frame 0 at Start, one a second after it";
}

// The decoder holds a picture back for the B-frames: a frame that gives
// none is told apart from one that fails.
TEST_F(ProbeTest, CountsAFrameWithoutAPictureAsNoFailure) {
  const json play = playOf(ffmpegClip("bframes.avi", "-c:v mpeg4 -bf 2 -vtag XVID -an", 64, 48, 10));
  EXPECT_EQ(play["frames_failed"], 0);
  EXPECT_EQ(play["frames_decoded"].get<int>() + play["frames_without_picture"].get<int>(), 10);
}

TEST_F(ProbeTest, SyncMovesByOneFrameWhenThePictureIsHeldBackByOne) {
  const WAVEFORMATEX stereo = testsupport::pcmFormat(2, 44100, 16);
  const json inStep = playOf(writeClip("lag0.avi", {.sound = stereo}));
  // Initial frames count in the sound stream's scale, its block of 4 bytes.
  const json heldBack = playOf(writeClip("lag1.avi", {.sound = stereo, .initialFrames = 4}));
  ASSERT_TRUE(inStep["sync"].is_object()) << inStep;
  ASSERT_TRUE(heldBack["sync"].is_object()) << heldBack;
  const double early = inStep["sync"]["largest_offset_ms"];
  const double late = heldBack["sync"]["largest_offset_ms"];
  // Frame 0 shows at Start, and its sound after the device's start
  // latency, less the picture's own wait for the screen.
  EXPECT_GT(early, 10.0);
  EXPECT_LT(early, 40.0);
  EXPECT_NEAR(early - late, 100.0, 0.5) << "one frame period";
  EXPECT_GE(inStep["sync"]["frames_measured"], 8);
}

TEST_F(ProbeTest, APassOfTwentySecondsDecodesEveryFrameAndLastsTheFile) {
  const WAVEFORMATEX stereo = testsupport::pcmFormat(2, 44100, 16);
  struct Rate {
    const char* name;
    DWORD rate, scale;
  };
  for (const Rate& r : {Rate{"15", 15, 1}, Rate{"23.976", 24000, 1001}, Rate{"24", 24, 1},
                        Rate{"29.97", 30000, 1001}, Rate{"30", 30, 1}}) {
    SCOPED_TRACE(r.name);
    const int frames = int(20 * r.rate / r.scale);
    const json play = playOf(writeClip("long.avi", {.frames = frames, .rate = r.rate, .width = 8,
                                                    .height = 8, .sound = stereo,
                                                    .videoHeader = {.scale = r.scale}}));
    EXPECT_EQ(play["frames_decoded"], frames);
    const double fileMs = 1000.0 * frames * r.scale / r.rate;
    EXPECT_GE(play["pass_ms"], fileMs);
    EXPECT_LE(play["pass_ms"], fileMs + 300);
    ASSERT_TRUE(play["sync"].is_object()) << play;
    EXPECT_GE(play["sync"]["frames_measured"], frames - 2);
    EXPECT_GE(play["sync"]["seconds_measured"], 19.9);
  }
}

TEST_F(ProbeTest, MeasuresSyncForAnElevenKilohertzTrack) {
  const json play = playOf(writeClip("11k.avi", {.frames = 30, .rate = 15,
                                                 .sound = testsupport::pcmFormat(1, 11025, 8)}));
  ASSERT_TRUE(play["sync"].is_object()) << play;
  EXPECT_GE(play["sync"]["frames_measured"], 20);
}

TEST_F(ProbeTest, DumpedPictureIsFfmpegsDecodeOfTheFrame) {
  constexpr int kWidth = 64, kHeight = 48, kFrame = 3;
  const std::string clip =
      ffmpegClip("huffyuv.avi", "-vf format=rgb24 -c:v huffyuv -pix_fmt rgb24 -an", kWidth, kHeight, 6);
  struct Case {
    const char* display;
    const vcmtest::OutputKind& kind;
  };
  for (const Case& c : {Case{"32", vcmtest::k32}, Case{"565", vcmtest::k565}}) {
    SCOPED_TRACE(c.display);
    const std::string png = file(std::string("frame_") + c.display + ".png");
    const ProbeRun run =
        runProbe({"--display", c.display, "--frame", std::to_string(kFrame), "--png", png, clip});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Png got = readPng(png);
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    const auto expected = vcmtest::ffmpegPictures(clip, c.kind, kWidth, kHeight).at(kFrame);
    const auto want = vcmtest::colourChannels(expected, c.kind);
    // The PNG's channels at the display's precision, scaled as colourChannels scales.
    std::vector<int> have;
    const int bits[] = {c.kind.bitCount == 16 ? 5 : 8, c.kind.bitCount == 16 ? 6 : 8,
                        c.kind.bitCount == 16 ? 5 : 8};
    for (std::size_t i = 0; i < got.rgb.size(); ++i) {
      const int b = bits[i % 3];
      const int value = got.rgb[i] >> (8 - b);
      have.push_back(value * 255 / ((1 << b) - 1));
    }
    ASSERT_EQ(have.size(), want.size());
    EXPECT_TRUE(have == want) << "the picture differs from ffmpeg's";
  }
}

TEST_F(ProbeTest, DumpedSoundIsTheWholeTrackInOrder) {
  const ClipSpec spec{.sound = testsupport::pcmFormat(2, 44100, 16)};
  const std::string wavPath = file("out.wav");
  const ProbeRun run = runProbe({"--play", "--wav", wavPath, writeClip("clip.avi", spec)});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Wav wav = readWav(wavPath);
  ASSERT_EQ(wav.channels, 2);
  ASSERT_EQ(wav.frequency, 44100);
  ASSERT_EQ(wav.bits, 16);

  const Bytes trackBytes = clipSound(spec);
  std::vector<std::int16_t> track(trackBytes.size() / 2);
  std::memcpy(track.data(), trackBytes.data(), track.size() * 2);
  const std::vector<std::int16_t>& expected = track;

  // Silence until the device starts, then the whole track, each chunk once,
  // then silence until the pass ends.
  const auto sounding = [](std::int16_t s) { return s != 0; };
  const auto start = std::find_if(wav.samples.begin(), wav.samples.end(), sounding);
  ASSERT_NE(start, wav.samples.end()) << "no sound";
  const auto end = std::find_if(wav.samples.rbegin(), wav.samples.rend(), sounding).base();
  const std::size_t latency = std::size_t(start - wav.samples.begin()) / 2;
  EXPECT_GE(latency, 40u * 44100 / 1000);
  EXPECT_LE(latency, 60u * 44100 / 1000);
  ASSERT_EQ(std::size_t(end - start), expected.size()) << "the whole track reached the output";
  EXPECT_TRUE(std::equal(start, end, expected.begin())) << "the sound differs from the track";
}

}  // namespace
