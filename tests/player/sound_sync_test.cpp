// Sound and pictures in step over a minute of playback on the manual clock,
// at the frame rates of real files and with the usual sound formats: what
// reaches the memory device is the track in order, each tick writes the
// next chunk and decodes the picture of the same moment, and a frame's
// sound reaches the output soon after its picture was decoded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "sound_fixture.h"

namespace playertest {
namespace {

using namespace std::chrono_literals;
using platform::ClockTime;

constexpr auto kPlayed = 60s;
// A device period, and the start latency of a sound buffer after Play.
constexpr ClockTime kDevicePeriod = platform::audio::memory::kPeriod;
constexpr ClockTime kStartLatency = 40ms;
// The window's presentation pace.
constexpr double kPaceMs = 42;
// The memory device's, as a sound server holds sound before it is heard.
constexpr auto kOutputLatency = 30ms;

struct SyncCase {
  const char* rateName;
  DWORD rate;
  DWORD scale;
  const char* soundName;
  WORD channels;
  DWORD samplesPerSecond;
  WORD bitsPerSample;
};

std::string nameOf(const SyncCase& c) { return std::string(c.rateName) + " fps, " + c.soundName; }
std::ostream& operator<<(std::ostream& out, const SyncCase& c) { return out << nameOf(c); }
std::string testNameOf(const testing::TestParamInfo<SyncCase>& info) {
  std::string name = nameOf(info.param);
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
  return name;
}

SoundClipSpec clipOf(const SyncCase& c) {
  // Two seconds longer than the minute played, so that no restart comes.
  const int frames = int((kPlayed.count() + 2) * c.rate / c.scale);
  return SoundClipSpec{.rate = c.rate, .scale = c.scale, .frames = frames, .channels = c.channels,
                       .samplesPerSecond = c.samplesPerSecond, .bitsPerSample = c.bitsPerSample};
}

std::int16_t leftOf(const platform::audio::memory::Recording& rec, std::size_t frame) {
  return rec.sample(frame, 0);
}

// The first device frame from `from` on that carries sound.
std::size_t firstSounding(const platform::audio::memory::Recording& rec, std::size_t from = 0) {
  for (std::size_t frame = from; frame < rec.frames(); ++frame)
    if (leftOf(rec, frame) != 0) return frame;
  return rec.frames();
}

bool playsInOrder(const SoundClipSpec& spec, const platform::audio::memory::Recording& rec,
                  std::size_t start, std::size_t frame) {
  const std::uint64_t expected = frame - start;
  const bool rightInverted =
      spec.channels == 1 || rec.sample(frame, 1) == std::int16_t(~leftOf(rec, frame));
  return sampleIndexOf(spec, leftOf(rec, frame), expected) == expected && rightInverted;
}

// The first device frame from `start` on that leaves the track in order.
std::size_t endOfOrder(const SoundClipSpec& spec, const platform::audio::memory::Recording& rec,
                       std::size_t start) {
  std::size_t frame = start;
  while (frame < rec.frames() && playsInOrder(spec, rec, start, frame)) ++frame;
  return frame;
}

// Where what the device played leaves the track in order. Empty when it never does.
std::string firstBreak(const SoundClipSpec& spec, const platform::audio::memory::Recording& rec,
                       std::size_t start) {
  const std::size_t frame = endOfOrder(spec, rec, start);
  if (frame == rec.frames()) return {};
  const std::uint64_t expected = frame - start;
  std::ostringstream out;
  out << "device frame " << frame << " (" << frame - start << " after the first sound) plays sample "
      << sampleIndexOf(spec, leftOf(rec, frame), expected) << " where sample " << expected
      << " belongs";
  return out.str();
}

// Whether a tick wrote chunk `chunk` of the track into the slot it filled.
bool holdsChunk(const SoundClipSpec& spec, const TickSeen& tick, std::uint64_t chunk,
                std::uint64_t chunkSamples) {
  const testsupport::Bytes expected =
      countedSound(spec, chunk * chunkSamples, (chunk + 1) * chunkSamples);
  return tick.slot.size() == expected.size() &&
         std::memcmp(tick.slot.data(), expected.data(), expected.size()) == 0;
}

class InStep : public SoundPlayerTest, public testing::WithParamInterface<SyncCase> {};

TEST_P(InStep, ForAMinute) {
  const SyncCase& c = GetParam();
  const std::string name = nameOf(c);
  const SoundClipSpec spec = clipOf(c);
  sound_.open({.frequency = spec.samplesPerSecond, .channels = spec.channels,
               .latency = kOutputLatency});
  RecordingPlayer player(soundClip(spec, "sync").c_str(), directDraw(), sound_.get(), TRUE);
  const auto window = target(4, 4);
  std::vector<WindowPasses::Pair> pairs;
  ASSERT_EQ(player.Start(), TRUE) << name;
  {
    WindowPasses passes(player, window.get());
    clock_->advance(ClockTime(kPlayed));
    pairs = passes.pairs();
  }
  const platform::audio::memory::Recording rec = sound_.recording();
  const std::vector<TickSeen> ticks = player.ticks();
  player.Stop();

  const std::uint64_t chunkBytes = player.m_nChunkBytes;
  const std::uint64_t blockBytes = std::uint64_t(c.channels) * c.bitsPerSample / 8;
  const std::uint64_t chunkSamples = chunkBytes / blockBytes;
  const std::uint64_t bytesPerSecond = c.samplesPerSecond * blockBytes;

  // The track in order: a slot written late, or played again before it was
  // written, breaks the sequence.
  const std::size_t start = firstSounding(rec);
  ASSERT_LT(start, rec.frames()) << name << ": no sound";
  EXPECT_EQ(firstBreak(spec, rec, start), "") << name;
  EXPECT_GT(rec.frames() - start, std::size_t(c.samplesPerSecond) * 59) << name;

  // Position p of the ring holds chunk p; as many chunks as the minute holds.
  const auto slotsInTheMinute = std::size_t(std::uint64_t(kPlayed.count()) * bytesPerSecond / chunkBytes);
  ASSERT_GE(ticks.back().positionWritten + 3, slotsInTheMinute) << name;
  for (const TickSeen& tick : ticks)
    ASSERT_TRUE(holdsChunk(spec, tick, tick.positionWritten, chunkSamples))
        << name << ": position " << tick.positionWritten;

  // Each pair of passes after a tick shows a frame whose sound is heard
  // about when it reaches the screen, give or take the device's period by
  // which the play cursor moves and another by which the recording tells
  // when a period was heard. (A pair with no tick since the one before shows
  // the same picture again.) Frames shorter than the pace: the one heard half
  // a pace on, so that a frame first appears within half a pace of its
  // sound. Frames that outlast it: one a tick, none passed over, the one
  // heard then on average.
  const double framePeriodMs = 1000.0 * c.scale / c.rate;
  const double tickMs = player.m_nFramePeriod;
  const bool framesOutlastThePace = framePeriodMs > kPaceMs;
  const double slack = 2 * std::chrono::duration<double, std::milli>(kDevicePeriod).count() + 1;
  const double leastAhead = framesOutlastThePace ? tickMs / 2 - framePeriodMs - kPaceMs / 2
                                                 : kPaceMs / 2 - framePeriodMs;
  const double mostAhead = framesOutlastThePace ? kPaceMs / 2 + tickMs / 2 : kPaceMs / 2;
  double earliest = 1e9, latest = -1e9;
  auto tick = ticks.begin();
  ClockTime previousPair{};
  for (const WindowPasses::Pair& pair : pairs) {
    bool ticked = false;
    for (; tick != ticks.end() && tick->at < pair.at; ++tick) ticked = ticked || tick->at > previousPair;
    previousPair = pair.at;
    if (!ticked) continue;
    const std::size_t heard = rec.firstFrameAt(pair.at);
    if (heard < start + std::size_t(c.samplesPerSecond) / 10 || heard >= rec.frames()) continue;
    const double heardMs = 1000.0 * double(heard - start) / c.samplesPerSecond;
    const double ahead = pair.frameShown * framePeriodMs - heardMs;
    earliest = std::min(earliest, ahead);
    latest = std::max(latest, ahead);
  }
  std::printf("[ in step ] %-28s frame start less sound heard %5.1f to %5.1f ms over %lld s\n",
              name.c_str(), earliest, latest, static_cast<long long>(kPlayed.count()));
  EXPECT_GE(earliest, leastAhead - slack) << name << ": a picture shown late";
  EXPECT_LE(latest, mostAhead + slack) << name << ": a picture shown early";
  if (framesOutlastThePace) {
    // Only as many as the ticks, a whole number of ms apart, fall behind the frames.
    long passedOver = 0;
    for (std::size_t n = 1; n < ticks.size(); ++n)
      passedOver += std::max(0L, long(ticks[n].frameShown - ticks[n - 1].frameShown) - 1);
    const double behind = double(ticks.size()) * (tickMs - framePeriodMs) / framePeriodMs;
    EXPECT_LE(double(passedOver), std::max(behind, 0.0) + 1) << name << ": frames passed over";
  }
}

std::vector<SyncCase> syncCases() {
  struct Rate {
    const char* name;
    DWORD rate;
    DWORD scale;
  };
  struct Sound {
    const char* name;
    WORD channels;
    DWORD samplesPerSecond;
    WORD bitsPerSample;
  };
  const Rate rates[] = {{"15", 15, 1}, {"23.976", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1},
                        {"29.97", 30000, 1001}, {"30", 30, 1}, {"60", 60, 1}};
  // Device rates are whole 10 ms periods, so the tracks' rates are multiples of 100.
  const Sound sounds[] = {{"16-bit stereo 44.1 kHz", 2, 44100, 16},
                          {"16-bit stereo 48 kHz", 2, 48000, 16},
                          {"16-bit mono 22 kHz", 1, 22000, 16},
                          {"8-bit mono 8 kHz", 1, 8000, 8}};
  std::vector<SyncCase> cases;
  for (const Rate& r : rates)
    for (const Sound& s : sounds)
      cases.push_back({r.name, r.rate, r.scale, s.name, s.channels, s.samplesPerSecond,
                       s.bitsPerSample});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, InStep, testing::ValuesIn(syncCases()), testNameOf);

// At the end of a file that loops, its last chunk plays to its end before
// the track starts again: a short silence between the loops, no sample lost.
class Looping : public SoundPlayerTest, public testing::WithParamInterface<SyncCase> {};

TEST_P(Looping, EachLoopPlaysTheWholeTrackThenAShortSilence) {
  const SyncCase& c = GetParam();
  const std::string name = nameOf(c);
  SoundClipSpec spec = clipOf(c);
  // A second and a half, so that the buffer wraps; at least two frames.
  spec.frames = std::max(2, int(3 * c.rate / c.scale / 2));
  sound_.openFor(spec);
  SoundPlayerProbe player(soundClip(spec, "loop").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE) << name;
  clock_->advance(ClockTime(std::max(6s, 4 * std::chrono::seconds(spec.frames * c.scale / c.rate + 1))));
  const platform::audio::memory::Recording rec = sound_.recording();
  const auto period = ClockTime(std::chrono::milliseconds(player.m_nFramePeriod));
  player.Stop();

  const std::uint64_t trackSamples = firstSampleOfFrame(spec, spec.frames);
  // The last chunk's play-out, then the restart's first period and the start latency.
  const double longestGapSeconds =
      std::chrono::duration<double>(2 * period + kStartLatency + kDevicePeriod).count();
  const auto longestGap = std::size_t(longestGapSeconds * c.samplesPerSecond);
  int loops = 0;
  for (std::size_t start = firstSounding(rec); start < rec.frames(); ++loops) {
    const std::size_t end = endOfOrder(spec, rec, start);
    if (end == rec.frames()) break;  // the recording ends in this loop
    if (end - start != trackSamples) {
      ADD_FAILURE() << name << ": loop " << loops << " from device frame " << start << " plays "
                    << end - start << " frames of the track, not " << trackSamples
                    << "; " << firstBreak(spec, rec, start);
      break;
    }
    start = firstSounding(rec, end);
    EXPECT_LE(start - end, longestGap) << name << ": silence after loop " << loops;
  }
  EXPECT_GE(loops, 3) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Looping,
    testing::Values(SyncCase{"25", 25, 1, "16-bit stereo 44.1 kHz", 2, 44100, 16},
                    SyncCase{"29.97", 30000, 1001, "16-bit mono 22 kHz", 1, 22000, 16},
                    SyncCase{"15", 15, 1, "8-bit mono 8 kHz", 1, 8000, 8},
                    // Under two frames a second the ring still has two slots.
                    SyncCase{"1", 1, 1, "16-bit mono 8 kHz", 1, 8000, 16},
                    SyncCase{"1.5", 3, 2, "16-bit stereo 44.1 kHz", 2, 44100, 16},
                    SyncCase{"2", 2, 1, "8-bit mono 8 kHz", 1, 8000, 8},
                    SyncCase{"2", 2, 1, "16-bit stereo 44.1 kHz", 2, 44100, 16}),
    testNameOf);

}  // namespace
}  // namespace playertest
