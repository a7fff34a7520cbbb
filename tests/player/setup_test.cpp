// Constructing a player: what it refuses and with which text, the output
// format it asks the decompressor for on each display, and its timing.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/avifile/library.h"
#include "player_fixture.h"

namespace playertest {
namespace {

using namespace std::chrono_literals;

// What the constructor threw: its text, or nothing when it succeeded.
std::optional<std::string> constructionFailure(const std::filesystem::path& path,
                                               IDirectDraw* directDraw) {
  // A constructor that throws does not get its own destructor run, so whatever it had acquired
  // must be given back on the way out. On success the player is destroyed at the end of this
  // block, before the function returns.
  try {
    PlayerProbe player(path.c_str(), directDraw, TRUE);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return std::nullopt;
}

// Each chunk carries the same bytes, so these clips suit tests of construction and not of which
// frame is shown.
std::filesystem::path writeVideo(const std::filesystem::path& path, testsupport::StreamSpec stream,
                                 int frames, const Bytes& frame) {
  testsupport::AviWriter avi;
  const int video = avi.addStream(std::move(stream));
  for (int n = 0; n < frames; ++n) avi.addChunk(video, frame);
  avi.build().save(path);
  return path;
}

// The picture format and both frames are sound and stay fixed at 8 x 6 pixels of 32 bits; a
// failure can then be put down to the stream header passed in.
std::filesystem::path writeClipWith(const std::filesystem::path& path,
                                    const testsupport::StreamHeaderFields& header) {
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(8, 6, 32);
  return writeVideo(path, testsupport::videoStream(picture, header), 2, codedFrame(picture, 0));
}

// Declared early because FailureCase::prepare takes the fixture by reference, while the fixture's
// parameter type is FailureCase itself.
class Failures;

// One way for construction to fail. The name serves as test name and as file name, so it must be
// unique and hold only letters, digits and underscores.
struct FailureCase {
  const char* name;
  const char* expected;
  // Writes the file (or not) and sets up the display; returns the path.
  std::function<std::filesystem::path(Failures&, const std::filesystem::path&)> prepare;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The using declarations make the protected helpers public, since the lambdas in the case table
// are not members and could not call them otherwise.
class Failures : public PlayerTest, public testing::WithParamInterface<FailureCase> {
 public:
  using PlayerTest::codedClip;
  using PlayerTest::useDisplay;
};

TEST_P(Failures, ThrowTheirTextAndGiveEverythingBack) {
  const FailureCase& c = GetParam();
  const auto path = c.prepare(*this, file(std::string(c.name) + ".avi"));
  // Both counts are taken after prepare has run, so they measure the constructor alone. Comparing
  // with a count from before, and not with zero, keeps the test independent of anything already
  // open.
  const int initsBefore = platform::avifile::initCount();
  const int streamsBefore = platform::avifile::openStreamCount();

  // directDraw() has to be read after prepare: a case that calls useDisplay has replaced the
  // object by then, and an earlier pointer would refer to the released one.
  const auto failure = constructionFailure(path, directDraw());

  // Fatal, because the next check dereferences the optional.
  ASSERT_TRUE(failure.has_value()) << c.name << ": constructed, expected \"" << c.expected << "\"";
  EXPECT_EQ(*failure, c.expected) << c.name;
  EXPECT_EQ(platform::avifile::initCount(), initsBefore) << c.name << ": AVIFileInit left unmatched";
  EXPECT_EQ(platform::avifile::openStreamCount(), streamsBefore) << c.name << ": a stream left open";
}

// The file exists and is well formed but has no video stream; the expected text is nevertheless
// the one for a missing file.
const auto kSoundOnly = [](Failures&, const std::filesystem::path& path) {
  testsupport::AviWriter avi;
  const WAVEFORMATEX pcm = testsupport::pcmFormat(1, 11025, 16);
  const int sound = avi.addStream(testsupport::soundStream(pcm));
  avi.addChunk(sound, testsupport::pcmSound(pcm, 1100, 0));
  avi.build().save(path);
  return path;
};

// The same four characters go into the stream's handler and the format's compression, so neither
// field names a usable decompressor. The frames are filler, as construction is expected to fail
// without them.
const auto kUndecodable = [](Failures&, const std::filesystem::path& path) {
  const BITMAPINFOHEADER picture =
      testsupport::bitmapHeader(8, 6, 24, mmioFOURCC('Z', 'Z', 'Z', 'Z'));
  return writeVideo(path, testsupport::videoStream(picture, {.handler = picture.biCompression}), 2,
                    testsupport::patternBytes(100, 1));
};

const auto kShortFormat = [](Failures&, const std::filesystem::path& path) {
  // Width and height are there; the bit count and compression are not.
  Bytes format(20);
  // These three values fill 12 of the 20 bytes and the rest stay zero. A full BITMAPINFOHEADER
  // takes 40 bytes, so reading one from this chunk would run 20 bytes past its end.
  const LONG size[] = {20, 8, 6};
  std::memcpy(format.data(), size, sizeof size);
  testsupport::StreamSpec stream;
  stream.type = streamtypeVIDEO;
  stream.format = format;
  // 192 bytes is what 8 x 6 pixels of 32 bits would need, which leaves the format as the odd part
  // of the file.
  return writeVideo(path, stream, 2, testsupport::patternBytes(192, 1));
};

// A small file whose header claims a picture of this size: one frame of a
// few bytes.
std::function<std::filesystem::path(Failures&, const std::filesystem::path&)> claiming(LONG width,
                                                                                       LONG height) {
  // Width and height are captured by value because the returned function runs long after claiming
  // has ended.
  return [width, height](Failures&, const std::filesystem::path& path) {
    const BITMAPINFOHEADER picture = testsupport::bitmapHeader(width, height, 24);
    // The 16 bytes of data stay the same whatever size is claimed, so the file is tiny even for
    // 16000 x 16000, which at 24 bits would unpack to 768,000,000 bytes.
    return writeVideo(path, testsupport::videoStream(picture), 1, testsupport::patternBytes(16, 1));
  };
}

// Bit-field masks claimed behind a header of 44 bytes, in a format chunk
// that ends with the header.
const auto kBitFieldsWithoutMasks = [](Failures&, const std::filesystem::path& path) {
  BITMAPINFOHEADER picture = testsupport::bitmapHeader(8, 6, 16, BI_BITFIELDS);
  picture.biSize = 44;
  // The four extra bytes bring the 40-byte structure up to the 44 that biSize states, so the chunk
  // has nothing left where masks behind the header would lie.
  return writeVideo(path, testsupport::videoStream(picture, {}, Bytes(4)), 2, codedFrame(picture, 0));
};

// The size cases separate two limits. 16385 x 1 breaks the limit on a side with very few pixels,
// while 8000 x 8000 keeps both sides below 16384 but has 64,000,000 pixels against the 35,389,440
// of 8192 x 4320.
INSTANTIATE_TEST_SUITE_P(
    Construction, Failures,
    testing::Values(
        FailureCase{"missing_file", "AVI-File not found",
                    [](Failures&, const std::filesystem::path& path) { return path; }},
        FailureCase{"sound_only", "AVI-File not found", kSoundOnly},
        FailureCase{"undecodable", "AVI Init failed", kUndecodable},
        FailureCase{"rate_0", "AVI Init failed",
                    [](Failures&, const std::filesystem::path& path) {
                      // The period is scale * 1000 / rate, which has no value for a rate of 0.
                      return writeClipWith(path, {.rate = 0});
                    }},
        FailureCase{"scale_0", "AVI Init failed",
                    [](Failures&, const std::filesystem::path& path) {
                      // Here the period would come out as 0, and it is rate / scale, the frames
                      // per second, that has no value.
                      return writeClipWith(path, {.scale = 0});
                    }},
        FailureCase{"period_beyond_32_bits", "AVI Init failed",
                    [](Failures&, const std::filesystem::path& path) {
                      // 4294967295 * 1000 / 1 milliseconds is about a thousand times what 32 bits
                      // can hold.
                      return writeClipWith(path, {.scale = 0xFFFFFFFF, .rate = 1});
                    }},
        FailureCase{"format_shorter_than_a_header", "AVI Init failed", kShortFormat},
        FailureCase{"bit_fields_without_their_masks", "AVI-File not found", kBitFieldsWithoutMasks},
        FailureCase{"wider_than_16384", "AVI Init failed", claiming(16385, 1)},
        FailureCase{"taller_than_16384", "AVI Init failed", claiming(1, 16385)},
        FailureCase{"larger_than_8192_by_4320", "AVI Init failed", claiming(8000, 8000)},
        FailureCase{"claiming_16000_by_16000", "AVI Init failed", claiming(16000, 16000)},
        FailureCase{"a_negative_width", "AVI Init failed", claiming(-8, 6)},
        FailureCase{"palettised_display", "AVI Init failed",
                    [](Failures& test, const std::filesystem::path&) {
                      // The display is switched inside prepare, so the player gets a DirectDraw
                      // object made for 8-bit indexed pixels. The clip itself is the default one
                      // of 32 bits.
                      test.useDisplay(ddraw_test::kIndexed8);
                      return test.codedClip({});
                    }},
        FailureCase{"surface_not_created", "AVI Init failed",
                    [](Failures& test, const std::filesystem::path&) {
                      const auto path = test.codedClip({});
                      // Armed last, once the clip is written, so that the call it fails is one
                      // made while the player is constructed.
                      platform::faults::inject("IDirectDraw::CreateSurface", 1,
                                               DDERR_OUTOFMEMORY);
                      return path;
                    }}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ---- The output format -----------------------------------------------------

struct OutputCase {
  const Display* display;
  WORD bitCount;
  // BI_BITFIELDS for 16 and 32 bits, BI_RGB for 24; the masks are expected to be filled in for all
  // three depths.
  DWORD compression;
  DWORD masks[4];
  DWORD sizeImage;  // of a 6 x 5 picture: rows of 8 pixels
  // Unpadded, unlike sizeImage: 6 pixels of 24 bits give 18 bytes here, while the image counts 8 *
  // 5 * 3 = 120.
  LONG rowBytes;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.display->name; }

class OutputFormat : public PlayerTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputFormat, IsTheDisplaysPixelFormatOverTheInputFormat) {
  const OutputCase& c = GetParam();
  useDisplay(*c.display);
  // An 8-bit input carries a palette past the 108 bytes of the output header.
  BITMAPINFOHEADER picture = testsupport::bitmapHeader(6, 5, 8);
  // The two resolutions differ by one so that swapping or duplicating them would show.
  picture.biXPelsPerMeter = 2835;
  picture.biYPelsPerMeter = 2836;
  picture.biClrUsed = 256;
  picture.biClrImportant = 17;
  const Bytes palette = testsupport::patternBytes(256 * 4, 7);
  testsupport::AviWriter avi;
  const int video = avi.addStream(testsupport::videoStream(picture, {}, palette));
  avi.addChunk(video, testsupport::uncompressedFrame(picture, 0));
  const auto path = file("palette8.avi");
  avi.build().save(path);

  PlayerProbe player(path.c_str(), directDraw(), TRUE);

  const BITMAPV4HEADER& out = *player.m_pOutFormat;
  // 40 + 1024 = 1064 bytes. The output block is as long as the input format, and its size field is
  // expected to state that whole length and not the 108 bytes of a BITMAPV4HEADER.
  const std::size_t cbFormat = sizeof picture + palette.size();
  const char* name = c.display->name;
  EXPECT_EQ(out.bV4Size, cbFormat) << name;
  EXPECT_EQ(out.bV4Width, 6) << name;
  EXPECT_EQ(out.bV4Height, 5) << name;
  EXPECT_EQ(out.bV4Planes, 1) << name;
  EXPECT_EQ(out.bV4BitCount, c.bitCount) << name;
  EXPECT_EQ(out.bV4V4Compression, c.compression) << name;
  EXPECT_EQ(out.bV4SizeImage, c.sizeImage) << name;
  EXPECT_EQ(out.bV4XPelsPerMeter, 2835) << name;
  EXPECT_EQ(out.bV4YPelsPerMeter, 2836) << name;
  // The output has no palette, so the 256 colours of the input must be reset here, whereas the
  // count of important colours is carried over.
  EXPECT_EQ(out.bV4ClrUsed, 0u) << name;
  EXPECT_EQ(out.bV4ClrImportant, 17u) << name;
  const DWORD masks[4] = {out.bV4RedMask, out.bV4GreenMask, out.bV4BlueMask, out.bV4AlphaMask};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(masks[i], c.masks[i]) << name << ": mask " << i;
  // Past the masks the block is the input's: the palette's bytes from 56 on.
  const auto* block = reinterpret_cast<const BYTE*>(&out);
  // The four masks take bytes 40 to 55 and so replace the first 16 bytes of the palette. Byte 56
  // of the block is therefore palette byte 16, and 1064 - 56 = 1008 bytes remain to compare.
  EXPECT_EQ(std::memcmp(block + 56, palette.data() + 16, cbFormat - 56), 0)
      << name << ": bytes 56 onward are not the input's";
  EXPECT_EQ(player.m_nRowBytes, c.rowBytes) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, OutputFormat,
    testing::Values(
        OutputCase{&ddraw_test::kRgb565, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F, 0}, 80, 12},
        OutputCase{&ddraw_test::kRgb555, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F, 0}, 80, 12},
        OutputCase{&ddraw_test::kRgb888, 24, BI_RGB, {0xFF0000, 0xFF00, 0xFF, 0}, 120, 18},
        OutputCase{&ddraw_test::kXrgb8888, 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF, 0}, 160, 24}),
    [](const testing::TestParamInfo<OutputCase>& info) {
      return std::string(info.param.display->name);
    });

TEST_F(PlayerTest, TakesTheDisplayFormatThatTheSettingForces) {
  // The clip has 24 bits and the fixture's display 32, so the 16 checked below can come from
  // neither of them.
  const auto path = codedClip({.bitCount = 24});
  // The destructor clears the variable even if the test is left early, which keeps the setting
  // from reaching later tests. It must be set before createDirectDraw is called below.
  struct Setting {
    Setting() { setenv("AVISHOW_DISPLAY", "565", 1); }
    ~Setting() { unsetenv("AVISHOW_DISPLAY"); }
  } setting;
  const auto forced = createDirectDraw();  // on a headless display of 32 bits
  PlayerProbe player(path.c_str(), forced.get(), TRUE);
  EXPECT_EQ(player.m_pOutFormat->bV4BitCount, 16);
  EXPECT_EQ(player.m_pOutFormat->bV4GreenMask, 0x07E0u);
}

// ---- Timing -----------------------------------------------------------------

struct TimingCase {
  const char* name;
  DWORD rate;
  DWORD scale;
  // scale * 1000 / rate, rounded to the nearest millisecond with halves upward: 1000 / 15 = 66.7
  // gives 67, 10000 / 299 = 33.4 gives 33, and 1000 / 2000 = 0.5 gives 1.
  UINT period;  // ms
  // rate / scale, rounded down: 299 / 10 gives 29, and 1 / 2 gives 0 although the clip still
  // plays.
  UINT framesPerSecond;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class Timing : public ManualClockTest, public testing::WithParamInterface<TimingCase> {};

TEST_P(Timing, GivesThePeriodAndTheFirstTickComesOnePeriodAfterStart) {
  const TimingCase& c = GetParam();
  // Four frames leave the count room to reach 2 without touching the end of the clip.
  const ClipSpec spec{.frames = 4, .rate = c.rate, .scale = c.scale};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  EXPECT_EQ(player.m_nFramePeriod, c.period) << c.name;
  EXPECT_EQ(player.m_nFramesPerSecond, c.framesPerSecond) << c.name;

  ASSERT_EQ(player.Start(), TRUE) << c.name;
  // Stops one millisecond short of the tick. For a period of 1 this advances by nothing, and the
  // next step alone brings the tick.
  clock_->advance(std::chrono::milliseconds(c.period - 1));
  EXPECT_EQ(player.m_nFrame, 0) << c.name << ": a tick before the period ended";
  clock_->advance(1ms);
  EXPECT_EQ(player.m_nFrame, 1) << c.name << ": no tick when the period ended";
  clock_->advance(std::chrono::milliseconds(c.period));
  EXPECT_EQ(player.m_nFrame, 2) << c.name;
  EXPECT_EQ(player.Stop(), TRUE) << c.name;
}

// In large_scale the product is 5,000,000,000, above the 32-bit limit of 4,294,967,295, yet
// divided by 10,000,000 it is a plain 500.
INSTANTIATE_TEST_SUITE_P(
    Rates, Timing,
    testing::Values(TimingCase{"rate_15", 15, 1, 67, 15}, TimingCase{"rate_25", 25, 1, 40, 25},
                    TimingCase{"rate_299_over_10", 299, 10, 33, 29},
                    TimingCase{"rate_1_over_2", 1, 2, 2000, 0},
                    TimingCase{"exact_half_upward", 2000, 1, 1, 2000},
                    // dwScale * 1000 does not fit 32 bits; the period does.
                    TimingCase{"large_scale", 10000000, 5000000, 500, 2}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, APeriodBelowHalfAMillisecondArmsNoTimerAndDecodesNothing) {
  // 1000 / 3000 is a third of a millisecond, which rounds to a period of 0.
  const ClipSpec spec{.rate = 3000};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  EXPECT_EQ(player.m_nFramePeriod, 0u);

  EXPECT_EQ(player.Start(), FALSE) << "Start with no timer";
  EXPECT_EQ(player.m_bPlaying, FALSE);
  clock_->advance(100ms);
  EXPECT_EQ(player.m_nFrame, 0) << "a tick came";
  // Black, and not the marker, is expected: the player still draws its picture, but nothing has
  // been decoded into it. An untouched surface would give -2.
  EXPECT_EQ(frameDrawn(player, spec), -1) << "frame 0 was decoded without a timer";
  // Stop reports success even though Start did not.
  EXPECT_EQ(player.Stop(), TRUE);
}

}  // namespace
}  // namespace playertest
