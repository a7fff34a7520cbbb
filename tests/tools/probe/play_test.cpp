// What one pass through a file plays, as the probe reports it: the frames
// decoded and the sound written, how far sound and picture lie apart, and
// the picture and sound it dumps, against ffmpeg's decode and the track.
#include <algorithm>
#include <cmath>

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
  testsupport::AviWriter dropping;
  const int dropped = dropping.addStream(testsupport::videoStream(picture, {.rate = 10}));
  for (int n = 0; n < 10; ++n)
    dropping.addChunk(dropped, n == 4 ? Bytes{} : testsupport::uncompressedFrame(picture, n));
  dropping.build().save(file("dropped_frame.avi"));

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
      {"a dropped frame", file("dropped_frame.avi"), 9, 1, 0, 0, 0, 999},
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

// The decoder holds a picture back for the B-frames, and is fed ahead by it
// and drained at the end: each frame's picture comes when the frame is due.
TEST_F(ProbeTest, CountsEveryFrameOfBFramesAsDecoded) {
  const json play = playOf(ffmpegClip("bframes.avi", "-c:v mpeg4 -bf 2 -vtag XVID -an", 64, 48, 10));
  EXPECT_EQ(play["frames_failed"], 0);
  EXPECT_EQ(play["frames_without_picture"], 0);
  EXPECT_EQ(play["frames_decoded"], 10);
}

TEST_F(ProbeTest, SyncMovesByOneFrameWhenThePictureIsHeldBackByOne) {
  const WAVEFORMATEX stereo = testsupport::pcmFormat(2, 44100, 16);
  const json inStep = playOf(writeClip("lag0.avi", {.sound = stereo}));
  // Initial frames count in the sound stream's scale, its block of 4 bytes.
  const json heldBack = playOf(writeClip("lag1.avi", {.sound = stereo, .initialFrames = 4}));
  ASSERT_TRUE(inStep["sync"].is_object()) << inStep;
  ASSERT_TRUE(heldBack["sync"].is_object()) << heldBack;
  const double early = inStep["sync"]["largest_offset_ms"];
  const double inStepMedian = inStep["sync"]["median_offset_ms"];
  const double heldBackMedian = heldBack["sync"]["median_offset_ms"];
  // One frame a tick at 10 frames a second, each reaching the screen with
  // the window's next pair: within half a frame, half the window's pace and
  // a device period of its sound.
  EXPECT_LT(std::abs(early), 50.0 + 21.0 + 10.0);
  // The screen takes a picture every 42 ms: a frame later is 84 or 126 ms later there.
  EXPECT_NEAR(inStepMedian - heldBackMedian, 100.0, 21.0) << "one frame period";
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
    const int neverShown = play["sync"]["frames_never_shown"];
    EXPECT_GE(int(play["sync"]["frames_measured"]) + neverShown, frames - 2);
    // Frames that outlast the window's 42 ms pace all reach the screen, but
    // for those the ticks, a whole number of ms apart, fall behind; of
    // shorter ones, the screen misses one a pace now and then.
    const double frameMs = 1000.0 * r.scale / r.rate;
    const double tickMs = std::round(frameMs);
    if (frameMs > 42) {
      EXPECT_LE(neverShown, frames * std::max(tickMs - frameMs, 0.0) / frameMs + 1);
    }
    EXPECT_GE(play["sync"]["seconds_measured"], 19.9);
  }
}

// At 29.97 frames a second a slot of 44.1 kHz sound outlasts the 33 ms
// tick, so the sound player's timer sleeps a millisecond every two seconds
// or so to keep to the sound: the probe's figures follow the clock through
// those sleeps, and four minutes measure as twenty seconds do.
TEST_F(ProbeTest, SyncHoldsOverMinutesWhenTheTimerSleepsToKeepToTheSound) {
  const auto playFor = [&](int seconds) {
    const int frames = seconds * 30000 / 1001;
    const ClipSpec spec{.frames = frames, .rate = 30000, .width = 8, .height = 8,
                        .sound = testsupport::pcmFormat(1, 44100, 16),
                        .videoHeader = {.scale = 1001}};
    const json play = playOf(writeClip("minutes.avi", spec));
    const double fileMs = frames * 1001.0 / 30;
    EXPECT_GE(play["pass_ms"], fileMs) << "the pass lasts the file";
    EXPECT_LE(play["pass_ms"], fileMs + 300);
    EXPECT_TRUE(play["sync"].is_object()) << play;
    EXPECT_GE(play["sync"]["seconds_measured"], seconds - 0.1);
    return play["sync"];
  };
  const json seconds = playFor(20);
  const json minutes = playFor(240);
  EXPECT_NEAR(double(minutes["median_offset_ms"]), double(seconds["median_offset_ms"]), 2.0);
  // Within half a frame, half the window's pace and a device period.
  EXPECT_LT(std::abs(double(minutes["largest_offset_ms"])), 1001.0 / 60 + 21.0 + 10.0)
      << "frame " << minutes["frame"];
}

TEST_F(ProbeTest, MeasuresSyncForAnElevenKilohertzTrack) {
  const json play = playOf(writeClip("11k.avi", {.frames = 30, .rate = 15,
                                                 .sound = testsupport::pcmFormat(1, 11025, 8)}));
  ASSERT_TRUE(play["sync"].is_object()) << play;
  EXPECT_GE(play["sync"]["frames_measured"], 20);
}

// The PNG's channels at the display's precision, scaled as colourChannels scales.
std::vector<int> displayChannels(const Png& png, const vcmtest::OutputKind& kind) {
  const bool hiColour = kind.bitCount == 16;
  const int bits[] = {hiColour ? 5 : 8, hiColour ? 6 : 8, hiColour ? 5 : 8};
  std::vector<int> channels;
  for (std::size_t i = 0; i < png.rgb.size(); ++i) {
    const int b = bits[i % 3];
    const int value = png.rgb[i] >> (8 - b);
    channels.push_back(value * 255 / ((1 << b) - 1));
  }
  return channels;
}

// The PNG as a picture of the 32-bit display: bytes blue, green, red, unused.
Bytes as32BitPicture(const Png& png) {
  Bytes picture;
  for (std::size_t i = 0; i + 2 < png.rgb.size(); i += 3)
    for (const std::uint8_t channel : {png.rgb[i + 2], png.rgb[i + 1], png.rgb[i], std::uint8_t(0)})
      picture.push_back(std::byte(channel));
  return picture;
}

// Also where the decoder holds pictures back for B-frames, in the video
// player and in the sound player, up to the last frame.
TEST_F(ProbeTest, DumpedPictureIsFfmpegsDecodeOfTheFrame) {
  constexpr int kWidth = 64, kHeight = 48, kFrames = 6;
  const std::string huffyuv = "-vf format=rgb24 -c:v huffyuv -pix_fmt rgb24 -an";
  // The hue turns from frame to frame, so that no two frames look alike.
  const std::string mpeg4 = "-vf hue=h=50*n -c:v mpeg4 -bf 3 -vtag XVID -an";
  const std::string h264 = "-vf hue=h=50*n -c:v libx264 -bf 3 -pix_fmt yuv420p -c:a pcm_s16le";
  struct Case {
    const char* name;
    const std::string& encoding;
    const char* encoder;  // skip unless ffmpeg has it
    const char* display;
    const vcmtest::OutputKind& kind;
    int frame;
    bool lossless;
  };
  const Case cases[] = {
      {"huffyuv on 32 bits", huffyuv, "huffyuv", "32", vcmtest::k32, 3, true},
      {"huffyuv on 565", huffyuv, "huffyuv", "565", vcmtest::k565, 3, true},
      {"mpeg4 with B-frames", mpeg4, "mpeg4", "32", vcmtest::k32, 2, false},
      {"mpeg4 with B-frames, the last frame", mpeg4, "mpeg4", "32", vcmtest::k32, 5, false},
      {"h264 with B-frames and sound", h264, "libx264", "32", vcmtest::k32, 2, false},
      {"h264 with B-frames and sound, the last frame", h264, "libx264", "32", vcmtest::k32, 5,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!vcmtest::ffmpegHasEncoder(c.encoder)) continue;
    const std::string clip = ffmpegClip(std::string(c.encoder) + ".avi", c.encoding, kWidth, kHeight, kFrames);
    const std::string png = file("frame.png");
    const ProbeRun run =
        runProbe({"--display", c.display, "--frame", std::to_string(c.frame), "--png", png, clip});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Png got = readPng(png);
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    const auto pictures = vcmtest::ffmpegPictures(clip, c.kind, kWidth, kHeight);
    ASSERT_EQ(pictures.size(), std::size_t(kFrames));
    const Bytes& expected = pictures[std::size_t(c.frame)];
    if (c.lossless) {
      EXPECT_TRUE(displayChannels(got, c.kind) == vcmtest::colourChannels(expected, c.kind))
          << "the picture differs from ffmpeg's";
      continue;
    }
    // The same decoder and conversion: only rounding may differ; and the
    // picture is nearer to its own frame than to any other.
    const double own = vcmtest::psnr(as32BitPicture(got), expected, c.kind);
    EXPECT_GE(own, 45);
    for (std::size_t n = 0; n < pictures.size(); ++n) {
      if (int(n) == c.frame) continue;
      EXPECT_LT(vcmtest::psnr(as32BitPicture(got), pictures[n], c.kind), own) << "frame " << n;
    }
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
