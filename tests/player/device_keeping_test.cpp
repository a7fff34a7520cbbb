// The sound player keeps to its device when the two clocks part: a stall of
// the timer thread, a device that starts late or runs a little fast or
// slow. What the device plays is then silence or the track in its place,
// never sound of an earlier trip around the buffer, and the track is back in
// its place soon after. Also the ends of the player's phases: a file of no
// pictures, a lag beyond the file, a restart that gets no timer.
#include <chrono>
#include <sstream>

#include "sound_fixture.h"

namespace playertest {
namespace {

using namespace std::chrono_literals;
using platform::ClockTime;
using platform::audio::memory::Recording;

constexpr ClockTime kDevicePeriod = platform::audio::memory::kPeriod;

std::uint64_t chunkSamplesOf(const SoundPlayerProbe& player, const SoundClipSpec& spec) {
  return player.m_nChunkBytes / (spec.channels * spec.bitsPerSample / 8);
}

// The track in its place, as it plays from its first sound on: every
// sample once, with no slip.
class TrackPlace {
 public:
  TrackPlace(const SoundClipSpec& spec, const Recording& rec) : spec_(spec), rec_(rec) {
    while (start_ < rec.frames() && rec.sample(start_, 0) == 0) ++start_;
  }

  std::size_t start() const { return start_; }
  bool silent(std::size_t frame) const { return rec_.sample(frame, 0) == 0; }
  bool inPlace(std::size_t frame) const {
    if (frame < start_) return false;
    const auto left = std::int16_t(std::uint16_t(countedSample(spec_, frame - start_)));
    return rec_.sample(frame, 0) == left &&
           (spec_.channels == 1 || rec_.sample(frame, 1) == std::int16_t(~left));
  }
  // The first frame from `from` to `to` that is neither silent nor in
  // place, or that is not in place when `sounding`; `to` if none.
  std::size_t firstFault(std::size_t from, std::size_t to, bool sounding) const {
    for (std::size_t frame = from; frame < std::min(to, rec_.frames()); ++frame)
      if (!inPlace(frame) && (sounding || !silent(frame))) return frame;
    return to;
  }
  std::string describe(std::size_t frame) const {
    std::ostringstream out;
    out << "device frame " << frame << " at " << std::chrono::duration<double>(rec_.dueAt(frame)).count()
        << " s plays " << rec_.sample(frame, 0);
    return out.str();
  }

 private:
  const SoundClipSpec& spec_;
  const Recording& rec_;
  std::size_t start_ = 0;
};

// A player whose timer thread is held once, by the first tick from `at` on:
// a slow decode. The memory device beats on the same thread, so it catches
// up after the stall, as a device of its own thread plays on through it.
class StallingPlayer : public SoundPlayerProbe {
 public:
  using SoundPlayerProbe::SoundPlayerProbe;
  void stallAt(ClockTime at, ClockTime length) {
    at_ = at;
    length_ = length;
  }
  int Tick() override {
    const int result = SoundPlayerProbe::Tick();
    if (!stalled_ && platform::currentClock().now() >= at_) {
      stalled_ = true;
      stalledFrom_ = platform::currentClock().now();
      platform::currentClock().sleep(length_);
    }
    return result;
  }
  ClockTime stallEnd() const { return stalledFrom_ + length_; }

 private:
  ClockTime at_ = ClockTime::max();
  ClockTime length_{};
  std::atomic<bool> stalled_{false};
  ClockTime stalledFrom_{};
};

struct StallCase {
  const char* rateName;
  DWORD rate;
  DWORD scale;
  int periods;  // the stall, in timer periods
};

class Stall : public SoundPlayerTest, public testing::WithParamInterface<StallCase> {};

TEST_P(Stall, PlaysSilenceOrTheTrackInItsPlaceAndIsBackInPlaceWithinTwoSlots) {
  const StallCase& c = GetParam();
  const SoundClipSpec spec{.rate = c.rate, .scale = c.scale, .frames = int(6 * c.rate / c.scale)};
  sound_.openFor(spec);
  StallingPlayer player(soundClip(spec, "stall").c_str(), directDraw(), sound_.get(), TRUE);
  const ClockTime period = std::chrono::milliseconds(player.m_nFramePeriod);
  player.stallAt(2s, c.periods * period);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(ClockTime(4500ms));
  const Recording rec = sound_.recording();
  player.Stop();

  const TrackPlace place(spec, rec);
  const std::size_t stallFrom = rec.firstFrameAt(2s);
  const ClockTime slot = ClockTime(1s) * player.m_nChunkBytes / (spec.channels * 2) / spec.samplesPerSecond;
  const std::size_t backFrom = rec.firstFrameAt(player.stallEnd() + 2 * slot + kDevicePeriod);
  const std::size_t end = rec.frames();
  std::size_t fault = place.firstFault(place.start(), stallFrom, true);
  EXPECT_EQ(fault, stallFrom) << "before the stall: " << place.describe(fault);
  // A stall as long as the ring less the writer's lead brings the device
  // round to the slots written before it, which then play once more: no
  // looping buffer can help that.
  const ClockTime ring = slot * player.m_nSoundSlots;
  if (c.periods * period + 2 * slot < ring) {
    fault = place.firstFault(stallFrom, backFrom, false);
    EXPECT_EQ(fault, backFrom) << "during the stall: " << place.describe(fault);
  }
  fault = place.firstFault(backFrom, end, true);
  EXPECT_EQ(fault, end) << "after the stall: " << place.describe(fault);
}

std::vector<StallCase> stallCases() {
  std::vector<StallCase> cases;
  for (const auto& [name, rate, scale] :
       {std::tuple{"25", 25u, 1u}, {"29_97", 30000u, 1001u}, {"120", 120u, 1u}})
    for (int periods : {1, 2, 3, 5, 25}) cases.push_back({name, rate, scale, periods});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, Stall, testing::ValuesIn(stallCases()), [](const auto& info) {
  return std::string(info.param.rateName) + "_fps_" + std::to_string(info.param.periods) +
         "_periods";
});

class SlowStart : public SoundPlayerTest,
                  public testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(SlowStart, TheWriterWaitsForTheDeviceAndTheTrackPlaysFromItsStart) {
  const SoundClipSpec spec{.rate = 30000, .scale = 1001, .frames = 300};
  sound_.open({.frequency = spec.samplesPerSecond, .channels = spec.channels,
               .startDelay = GetParam()});
  SoundPlayerProbe player(soundClip(spec, "slow").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(ClockTime(GetParam()) + ClockTime(3s));
  const Recording rec = sound_.recording();
  player.Stop();

  const TrackPlace place(spec, rec);
  ASSERT_LT(place.start(), rec.frames()) << "no sound at all";
  EXPECT_GE(rec.dueAt(place.start()), ClockTime(GetParam()));
  const std::size_t fault = place.firstFault(place.start(), rec.frames(), true);
  EXPECT_EQ(fault, rec.frames()) << place.describe(fault);
}

INSTANTIATE_TEST_SUITE_P(Delays, SlowStart, testing::Values(100ms, 500ms, 2000ms),
                         [](const auto& info) { return std::to_string(info.param.count()) + "ms"; });

// A device 0.2 % fast or slow: the buffers keep the system's pace by a frame
// now and then, so the track may slip by a few samples, never by a slot.
class Skew : public SoundPlayerTest, public testing::WithParamInterface<int> {};

TEST_P(Skew, OverAMinuteTheTrackPlaysInOrderWithoutGaps) {
  const SoundClipSpec spec{.rate = 30000, .scale = 1001, .frames = 62 * 30, .channels = 1,
                           .samplesPerSecond = 22000};
  sound_.open({.frequency = spec.samplesPerSecond, .channels = spec.channels,
               .record = true, .clockSkewPpm = GetParam()});
  SoundPlayerProbe player(soundClip(spec, "skew").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(ClockTime(60s));
  const Recording rec = sound_.recording();
  player.Stop();

  std::size_t frame = 0;
  while (frame < rec.frames() && rec.sample(frame, 0) == 0) ++frame;
  std::uint64_t index = sampleIndexOf(spec, rec.sample(frame, 0), 0);
  std::size_t silent = 0;
  for (++frame; frame < rec.frames(); ++frame) {
    if (rec.sample(frame, 0) == 0) {
      ++silent;
      continue;
    }
    const std::uint64_t next = sampleIndexOf(spec, rec.sample(frame, 0), index + 1);
    ASSERT_TRUE(next + 2 >= index)
        << "device frame " << frame << " goes back from sample " << index << " to " << next;
    index = next;
  }
  EXPECT_LT(silent, chunkSamplesOf(player, spec)) << "frames of silence";
  EXPECT_EQ(player.Counts().nSoundChunksPassedOver.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ppm, Skew, testing::Values(2000, -2000), [](const auto& info) {
  return info.param > 0 ? std::string("fast") : std::string("slow");
});

TEST_F(SoundPlayerTest, AFileOfNoPicturesPlaysItsSoundTrackAndLoops) {
  SoundClipSpec spec{.frames = 10, .channels = 1, .samplesPerSecond = 8000};
  sound_.openFor(spec);
  // The frames' sound stays; the pictures go.
  const auto path = file("no_pictures.avi");
  {
    testsupport::AviWriter avi;
    const BITMAPINFOHEADER picture = testsupport::bitmapHeader(4, 2, 32);
    const WAVEFORMATEX pcm = testsupport::pcmFormat(1, 8000, 16);
    avi.addStream(testsupport::videoStream(picture, {.rate = 25}));
    const int sound = avi.addStream(testsupport::soundStream(pcm, {.scale = 2, .rate = 16000}));
    avi.addChunk(sound, countedSound(spec, 0, 3200));  // 0.4 s
    avi.build().save(path);
  }
  SoundPlayerProbe player(path.c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.m_nFrames, 0);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(ClockTime(2s));
  const Recording rec = sound_.recording();
  const DWORD passes = player.Counts().nPasses;
  player.Stop();

  EXPECT_GE(passes, 2u);
  EXPECT_LE(passes, 4u) << "a pass lasts the track, not a tick";
  const TrackPlace place(spec, rec);
  ASSERT_LT(place.start(), rec.frames()) << "no sound at all";
  const std::size_t trackEnd = place.start() + 3200;
  EXPECT_EQ(place.firstFault(place.start(), trackEnd, true), trackEnd);
}

TEST_F(SoundPlayerTest, ARestartThatGetsNoTimerStopsTheBufferAndEndsPlayback) {
  const SoundClipSpec spec{.frames = 10};
  sound_.openFor(spec);
  class RefusedRestart : public SoundPlayerProbe {
   public:
    using SoundPlayerProbe::SoundPlayerProbe;
    int Tick() override {
      if (Phase() == PlayerPhase::PlayingOut) platform::faults::inject("timeSetEvent", 1, 0);
      return SoundPlayerProbe::Tick();
    }
  } player(soundClip(spec, "refused").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(ClockTime(1s));
  EXPECT_EQ(player.Phase(), PlayerPhase::Ended);
  EXPECT_EQ(player.m_bPlaying.load(), FALSE);
  DWORD status = DSBSTATUS_PLAYING;
  ASSERT_EQ(player.m_pSoundBuffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u) << "the buffer stopped, not looping its last second";
  const DWORD decoded = player.Counts().nFramesDecoded;
  clock_->advance(ClockTime(500ms));
  EXPECT_EQ(player.Counts().nFramesDecoded.load(), decoded) << "no tick after the end";
  player.Stop();
}

}  // namespace
}  // namespace playertest
