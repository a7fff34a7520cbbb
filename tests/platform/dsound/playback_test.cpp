// Playing buffers on the memory device: what reaches the output, when, and
// where the positions stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dsound_fixture.h"
#include "mmtimer.h"
#include "platform/dsound/device_activity.h"

using namespace dsound_test;
using namespace std::chrono_literals;
using platform::ClockTime;
using platform::audio::memory::kPeriod;
using platform::dsound::kIdleCheck;
using platform::audio::memory::Recording;

namespace {

// Frame i of a test signal: both channels nonzero, and no two frames alike
// within the first billion.
std::int16_t leftOf(std::size_t i) { return std::int16_t(i % 32000 + 1); }
std::int16_t rightOf(std::size_t i) { return std::int16_t(-std::int32_t(i / 32000 % 32000) - 1); }

std::vector<std::int16_t> signal(std::size_t first, std::size_t frames) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = first; i < first + frames; ++i) {
    samples.push_back(leftOf(i));
    samples.push_back(rightOf(i));
  }
  return samples;
}

constexpr DWORD kRate = 48000;
constexpr std::size_t kPeriodFrames = 480;
constexpr DWORD kFrameBytes = 4;

// Where the recording first differs from what was expected by more than
// `tolerance`, if it does.
struct Mismatch {
  std::size_t frame;
  std::int16_t got[2];
  std::int16_t expected[2];
};

template <typename Expected>
std::optional<Mismatch> firstMismatch(const Recording& recording, std::size_t from,
                                      std::size_t frames, Expected expected, int tolerance = 0) {
  for (std::size_t f = from; f < from + frames; ++f) {
    const auto [left, right] = expected(f);
    if (std::abs(recording.sample(f, 0) - left) > tolerance ||
        std::abs(recording.sample(f, 1) - right) > tolerance) {
      return Mismatch{f, {recording.sample(f, 0), recording.sample(f, 1)}, {left, right}};
    }
  }
  return std::nullopt;
}

std::string describe(const std::optional<Mismatch>& m) {
  if (!m) return "none";
  return "frame " + std::to_string(m->frame) + ": got (" + std::to_string(m->got[0]) + ", " +
         std::to_string(m->got[1]) + "), expected (" + std::to_string(m->expected[0]) + ", " +
         std::to_string(m->expected[1]) + ")";
}

std::size_t firstSoundingFrame(const Recording& recording, std::size_t from = 0) {
  for (std::size_t f = from; f < recording.frames(); ++f) {
    if (recording.sample(f, 0) != 0 || recording.sample(f, 1) != 0) return f;
  }
  return recording.frames();
}

class Playback : public MemoryDeviceTest {
 protected:
  Playback() = default;
  explicit Playback(const platform::audio::memory::DeviceSettings& settings)
      : MemoryDeviceTest(settings) {}

  void advanceTo(ClockTime time) {
    ASSERT_GE(time, clock_->now());
    clock_->advance(time - clock_->now());
  }
  ClockTime now() { return clock_->now(); }

  // A buffer in the device's format holding `frames` frames of the signal,
  // written through one lock that wraps at the buffer's end.
  IDirectSoundBuffer* signalBuffer(std::size_t frames) {
    IDirectSoundBuffer* buffer = makeBuffer(DWORD(frames * kFrameBytes), pcm(kRate, 2, 16));
    const std::size_t split = frames / 3;
    std::vector<std::int16_t> wrapped = signal(split, frames - split);
    const std::vector<std::int16_t> head = signal(0, split);
    wrapped.insert(wrapped.end(), head.begin(), head.end());
    EXPECT_TRUE(writeBytes(buffer, DWORD(split * kFrameBytes), bytesOf(wrapped)));
    return buffer;
  }
};

TEST_F(Playback, ALoopingBufferPlaysItsBytesInOrderOverAndOverAfterTheStartLatency) {
  constexpr std::size_t kFrames = 4800;
  IDirectSoundBuffer* buffer = signalBuffer(kFrames);
  const ClockTime played = now();
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  advanceTo(played + 400ms);

  const Recording recording = this->recording();
  const std::size_t start = firstSoundingFrame(recording);
  ASSERT_LT(start, recording.frames()) << "no sound at all";
  const ClockTime latency = recording.dueAt(start) - played;
  EXPECT_GE(latency, ClockTime(40ms));
  EXPECT_LE(latency, ClockTime(60ms));
  EXPECT_EQ(start % kPeriodFrames, 0u) << "sound starts with a device period";
  const auto mismatch = firstMismatch(recording, start, recording.frames() - start, [&](auto f) {
    const std::size_t i = (f - start) % kFrames;
    return std::pair{leftOf(i), rightOf(i)};
  });
  EXPECT_FALSE(mismatch) << describe(mismatch);
  EXPECT_EQ(statusOf(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(Playback, ThePlayPositionStartsMoving40To50MsAfterPlayAndTheMixerStaysOnePeriodAhead) {
  constexpr std::size_t kFrames = 48000;
  IDirectSoundBuffer* buffer = signalBuffer(kFrames);
  const DWORD size = DWORD(kFrames * kFrameBytes);
  for (const auto phase : {0ms, 3ms, 7ms, 9ms}) {
    const std::string name = "Play " + std::to_string(phase.count()) + " ms into a period";
    const auto periods = now() / ClockTime(10ms) + 1;
    advanceTo(ClockTime(10ms) * periods + phase);
    const ClockTime played = now();
    ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::optional<ClockTime> taken;  // when the mixer took the first period
    std::optional<ClockTime> moved;  // when the play position left 0
    DWORD movedTo = 0;
    DWORD mostAhead = 0;
    while (now() < played + 200ms) {
      const Positions at = positionsOf(buffer);
      if (at.write != 0 && !taken) taken = now();
      if (at.play != 0 && !moved) moved = now(), movedTo = at.play;
      mostAhead = std::max(mostAhead, (at.write + size - at.play) % size);
      clock_->advance(1ms);
    }
    ASSERT_TRUE(taken && moved) << name;
    EXPECT_GE(*taken - played, ClockTime(40ms)) << name;
    EXPECT_LE(*taken - played, ClockTime(50ms)) << name;
    // The position moves on with the clock from the first period's start.
    EXPECT_EQ(*moved - *taken, ClockTime(1ms)) << name;
    EXPECT_EQ(movedTo, kRate / 1000 * kFrameBytes) << name << ": the first period plays from its start";
    EXPECT_EQ(mostAhead, kPeriodFrames * kFrameBytes) << name << ": bytes taken ahead of play";
    ASSERT_EQ(buffer->Stop(), DS_OK);
  }
}

TEST_F(Playback, AOneShotBufferPlaysOnceThenStopsAndPlaysAgainFromItsStart) {
  constexpr std::size_t kFrames = 4800;
  IDirectSoundBuffer* buffer = signalBuffer(kFrames);
  for (int pass = 0; pass < 2; ++pass) {
    const std::string name = "pass " + std::to_string(pass);
    const std::size_t before = recording().frames();
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK) << name;
    EXPECT_EQ(statusOf(buffer), DSBSTATUS_PLAYING) << name;
    clock_->advance(100ms);
    EXPECT_EQ(statusOf(buffer), DSBSTATUS_PLAYING) << name << ": still playing after 100 ms";
    clock_->advance(200ms);
    EXPECT_EQ(statusOf(buffer), 0u) << name << ": stopped at its end";
    const Positions at = positionsOf(buffer);
    EXPECT_EQ(at.play, 0u) << name;
    EXPECT_EQ(at.write, 0u) << name;

    const Recording recording = this->recording();
    const std::size_t start = firstSoundingFrame(recording, before);
    ASSERT_LE(start + kFrames, recording.frames()) << name;
    const auto sound = firstMismatch(recording, start, kFrames, [&](auto f) {
      return std::pair{leftOf(f - start), rightOf(f - start)};
    });
    EXPECT_FALSE(sound) << name << ": " << describe(sound);
    const auto silence =
        firstMismatch(recording, start + kFrames, recording.frames() - start - kFrames, [](auto) {
          return std::pair<std::int16_t, std::int16_t>{0, 0};
        });
    EXPECT_FALSE(silence) << name << " after the end: " << describe(silence);
  }
}

// Stopped for a moment, as a player's restart does, the device runs on, also
// across the device's first check at 500 ms; stopped for longer, the device
// stops too and starts again on Play. Either way the buffer goes on from
// the byte it stopped at.
TEST_F(Playback, StopKeepsThePlayPositionAndPlayGoesOnFromThere) {
  constexpr std::size_t kFrames = 48000;
  for (const ClockTime pause : {ClockTime(95ms), ClockTime(3s)}) {
    const std::string name =
        "stopped for " + std::to_string(pause / ClockTime(1ms)) + " ms";
    const bool deviceStops = pause > 2 * kIdleCheck;
    IDirectSoundBuffer* buffer = signalBuffer(kFrames);
    const ClockTime begin = now();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK) << name;
    advanceTo(begin + 455ms);
    const Positions playing = positionsOf(buffer);
    ASSERT_EQ(buffer->Stop(), DS_OK) << name;
    EXPECT_EQ(statusOf(buffer), 0u) << name;
    const Positions stopped = positionsOf(buffer);
    EXPECT_EQ(stopped.play, playing.play) << name << ": the period that was playing plays again";
    EXPECT_EQ(stopped.write, playing.play) << name << ": what was taken ahead is given back";
    const Recording atStop = recording();
    advanceTo(begin + 455ms + pause);
    const Recording atPlay = recording();
    EXPECT_EQ(atPlay.pulledPeriods - atStop.pulledPeriods < std::size_t(pause / ClockTime(kPeriod)),
              deviceStops)
        << name << ": whether the device stopped";
    const Positions resting = positionsOf(buffer);
    EXPECT_EQ(resting.play, stopped.play) << name;
    EXPECT_EQ(resting.write, stopped.write) << name;
    const ClockTime resumedAt = now();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK) << name;
    advanceTo(resumedAt + 100ms);

    Recording recording = this->recording();
    const std::size_t stopFrame = recording.firstFrameAt(begin + 455ms);
    const std::size_t resumed = firstSoundingFrame(recording, stopFrame);
    const auto silence = firstMismatch(recording, stopFrame, resumed - stopFrame, [](auto) {
      return std::pair<std::int16_t, std::int16_t>{0, 0};
    });
    EXPECT_FALSE(silence) << name << ": " << describe(silence);
    const ClockTime latency = recording.dueAt(resumed) - resumedAt;
    EXPECT_GE(latency, ClockTime(40ms)) << name << ": a new start latency";
    EXPECT_LE(latency, ClockTime(60ms)) << name << ": a new start latency";
    const std::size_t from = stopped.play / kFrameBytes;
    const auto again = firstMismatch(recording, resumed, recording.frames() - resumed, [&](auto f) {
      return std::pair{leftOf(from + f - resumed), rightOf(from + f - resumed)};
    });
    EXPECT_FALSE(again) << name << ", resumed at frame " << from << ": " << describe(again);

    // Stopped and set back to the start, it plays from the first byte.
    ASSERT_EQ(buffer->Stop(), DS_OK) << name;
    ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK) << name;
    const std::size_t before = this->recording().frames();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK) << name;
    clock_->advance(100ms);
    recording = this->recording();
    const std::size_t restarted = firstSoundingFrame(recording, before);
    const auto fromStart =
        firstMismatch(recording, restarted, recording.frames() - restarted, [&](auto f) {
          return std::pair{leftOf(f - restarted), rightOf(f - restarted)};
        });
    EXPECT_FALSE(fromStart) << name << ": " << describe(fromStart);
    ASSERT_EQ(buffer->Stop(), DS_OK) << name;
  }
}

// However the last playing buffer came to stop, the device stops taking
// from the mixer within two checks, while its clock goes on, and takes
// again from the next buffer made on, which plays with a running device's
// start latency.
TEST_F(Playback, TheDeviceTakesNothingWhileNoBufferPlaysAndTakesAgainOnceOneIsMade) {
  enum class Ending { stopped, playedToItsEnd, released };
  const struct {
    const char* name;
    Ending ending;
  } cases[] = {{"stopped", Ending::stopped},
               {"played to its end", Ending::playedToItsEnd},
               {"released while playing", Ending::released}};
  constexpr std::size_t kFrames = 4800;
  for (const auto& c : cases) {
    IDirectSoundBuffer* buffer = signalBuffer(kFrames);
    const bool looping = c.ending != Ending::playedToItsEnd;
    ASSERT_EQ(buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0), DS_OK) << c.name;
    clock_->advance(300ms);
    if (c.ending == Ending::stopped) {
      ASSERT_EQ(buffer->Stop(), DS_OK) << c.name;
    }
    if (c.ending == Ending::playedToItsEnd) {
      ASSERT_EQ(statusOf(buffer), 0u) << c.name;
    }
    if (c.ending == Ending::released) buffers_.back().reset();
    clock_->advance(2 * kIdleCheck);
    const Recording stopped = recording();
    clock_->advance(3000ms);
    const Recording idle = recording();
    EXPECT_EQ(idle.pulledPeriods, stopped.pulledPeriods) << c.name << ": periods taken while idle";
    EXPECT_EQ(idle.frames() - stopped.frames(), 300 * kPeriodFrames) << c.name << ": the clock";
    const auto quiet = firstMismatch(idle, stopped.frames(), idle.frames() - stopped.frames(),
                                     [](auto) { return std::pair<std::int16_t, std::int16_t>{0, 0}; });
    EXPECT_FALSE(quiet) << c.name << ": " << describe(quiet);

    // A new buffer starts the device, so that its Play finds it running.
    IDirectSoundBuffer* next = signalBuffer(kFrames);
    clock_->advance(100ms);
    const Recording made = recording();
    EXPECT_EQ(made.pulledPeriods - idle.pulledPeriods, 10u) << c.name << ": periods taken after the new buffer";
    const ClockTime played = now();
    ASSERT_EQ(next->Play(0, 0, DSBPLAY_LOOPING), DS_OK) << c.name;
    clock_->advance(300ms);
    const Recording again = recording();
    EXPECT_EQ(again.pulledPeriods - made.pulledPeriods, 30u) << c.name << ": periods taken after Play";
    const std::size_t start = firstSoundingFrame(again, idle.frames());
    ASSERT_LT(start, again.frames()) << c.name << ": no sound after Play";
    EXPECT_GE(again.dueAt(start) - played, ClockTime(40ms)) << c.name << ": start latency";
    EXPECT_LE(again.dueAt(start) - played, ClockTime(60ms)) << c.name << ": start latency";
    const auto sound = firstMismatch(again, start, again.frames() - start, [&](auto f) {
      const std::size_t i = (f - start) % kFrames;
      return std::pair{leftOf(i), rightOf(i)};
    });
    EXPECT_FALSE(sound) << c.name << ": " << describe(sound);
    ASSERT_EQ(next->Stop(), DS_OK) << c.name;
  }
}

TEST_F(Playback, SettingThePositionWhilePlayingJumpsThereAtTheNextPeriod) {
  constexpr std::size_t kFrames = 48000;
  IDirectSoundBuffer* buffer = signalBuffer(kFrames);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  advanceTo(ClockTime(105ms));
  ASSERT_EQ(buffer->SetCurrentPosition(24000 * kFrameBytes), DS_OK);
  EXPECT_EQ(positionsOf(buffer).play, 24000 * kFrameBytes);
  advanceTo(ClockTime(200ms));
  const Recording recording = this->recording();
  const std::size_t jump = recording.firstFrameAt(ClockTime(105ms));
  const auto after = firstMismatch(recording, jump, recording.frames() - jump, [&](auto f) {
    return std::pair{leftOf(24000 + f - jump), rightOf(24000 + f - jump)};
  });
  EXPECT_FALSE(after) << describe(after);
}

TEST_F(Playback, BuffersAreSummedWithSaturation) {
  struct Case {
    std::int16_t a;
    std::int16_t b;
    std::int16_t sum;
  } cases[] = {{1000, 2000, 3000}, {30000, 30000, 32767}, {-30000, -30000, -32768}, {-5, 5, 0}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.a) + " + " + std::to_string(c.b);
    IDirectSoundBuffer* first = makeBuffer(1920, pcm(kRate, 2, 16));
    IDirectSoundBuffer* second = makeBuffer(1920, pcm(kRate, 2, 16));
    ASSERT_TRUE(writeBytes(first, 0, bytesOf(std::vector<std::int16_t>(960, c.a))));
    ASSERT_TRUE(writeBytes(second, 0, bytesOf(std::vector<std::int16_t>(960, c.b))));
    ASSERT_EQ(first->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(second->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock_->advance(100ms);
    const std::size_t from = recording().frames();
    clock_->advance(50ms);
    const auto both = firstMismatch(recording(), from, recording().frames() - from, [&](auto) {
      return std::pair{c.sum, c.sum};
    });
    EXPECT_FALSE(both) << name << ": " << describe(both);
    ASSERT_EQ(first->Stop(), DS_OK);
    ASSERT_EQ(second->Stop(), DS_OK);
    clock_->advance(20ms);
  }
}

TEST_F(Playback, TheDeviceConsumesOnePeriodPerTenMillisecondsOfTheClockEvenWhenBeatsComeLate) {
  const std::size_t before = recording().frames();
  clock_->advance(1000ms);
  EXPECT_EQ(recording().frames() - before, 100 * kPeriodFrames) << "periods after 1 s";
  // A timer callback that sleeps holds up the timer thread, which is also
  // the memory device's: the periods it missed follow at once.
  const UINT sleeper = timeSetEvent(
      95, 1, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { Sleep(250); }, 0, TIME_ONESHOT);
  ASSERT_NE(sleeper, 0u);
  clock_->advance(500ms);
  EXPECT_EQ(recording().frames() - before, 150 * kPeriodFrames) << "periods after 1.5 s";
}

// The players' pattern: a one-second buffer of 25 slots of 40 ms, each slot
// written only 2 ms before the play position reaches it, for 30 s. Every
// slot's fresh bytes reach the output, in order, and never a byte that the
// slot held on the pass before.
class PlayersPattern : public MemoryDeviceTest {
 protected:
  PlayersPattern() : MemoryDeviceTest({.frequency = 44100, .channels = 2}) {}
};

TEST_F(PlayersPattern, EverySlotWrittenJustBeforeItsTimeIsHeardFreshAndInOrder) {
  constexpr std::size_t kSlots = 25;
  constexpr std::size_t kSlotFrames = 44100 / kSlots;
  constexpr DWORD kSlotBytes = kSlotFrames * kFrameBytes;
  constexpr std::size_t kTicks = 750;  // 30 s
  IDirectSoundBuffer* buffer = makeBuffer(kSlots * kSlotBytes, pcm(44100, 2, 16));
  auto writeSlot = [&](std::size_t tick) {
    return writeBytes(buffer, DWORD(tick % kSlots * kSlotBytes),
                      bytesOf(signal(tick * kSlotFrames, kSlotFrames)));
  };
  ASSERT_TRUE(writeSlot(0));
  const ClockTime played = clock_->now();
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Slot 0's nominal start: when the mixer takes its first bytes.
  ClockTime start = played;
  while (positionsOf(buffer).write == 0 && start < played + 100ms) {
    clock_->advance(1ms);
    start = clock_->now();
  }
  ASSERT_GE(start - played, ClockTime(40ms));
  ASSERT_LE(start - played, ClockTime(60ms));
  for (std::size_t tick = 1; tick < kTicks; ++tick) {
    clock_->advance(start + ClockTime(40ms) * std::int64_t(tick) - ClockTime(2ms) - clock_->now());
    ASSERT_TRUE(writeSlot(tick)) << "tick " << tick;
  }
  clock_->advance(start + ClockTime(40ms) * std::int64_t(kTicks) - clock_->now());
  ASSERT_EQ(buffer->Stop(), DS_OK);

  const Recording recording = this->recording();
  const std::size_t first = recording.firstFrameAt(start);
  ASSERT_GE(recording.frames(), first + kTicks * kSlotFrames);
  const auto silence = firstMismatch(recording, 0, first, [](auto) {
    return std::pair<std::int16_t, std::int16_t>{0, 0};
  });
  EXPECT_FALSE(silence) << "before the start: " << describe(silence);
  const auto sound = firstMismatch(recording, first, kTicks * kSlotFrames, [&](auto f) {
    return std::pair{leftOf(f - first), rightOf(f - first)};
  });
  EXPECT_FALSE(sound) << describe(sound)
                      << (sound
                              ? ", in tick " + std::to_string((sound->frame - first) / kSlotFrames)
                              : "");
}

// Buffers whose size is not a whole number of blocks, as the players make
// them (a second in whole one-frame slots, rounded up), play as a ring of
// bytes: a block across the end is made of the tail and the head, so that
// the sound goes on unbroken and the sample grid moves on each pass.
class PartBlockBuffers : public MemoryDeviceTest {
 protected:
  PartBlockBuffers() : MemoryDeviceTest({.frequency = 44100, .channels = 2}) {}
};

// Byte k of a ramp that shows a byte dropped or doubled (no byte is its
// neighbour's) and never sounds as silence in 8 or 16 bits.
BYTE rampByte(std::size_t k) { return BYTE(1 + k % 127); }

// What the device plays as frame f of a buffer in `format` holding `ring`,
// played in ring order from byte `from`; mono plays on both channels.
std::pair<std::int16_t, std::int16_t> ringFrame(const std::vector<BYTE>& ring,
                                                const WAVEFORMATEX& format, std::size_t from,
                                                std::size_t f) {
  const std::size_t first = from + f * format.nBlockAlign;
  auto byteAt = [&](std::size_t k) { return ring[(first + k) % ring.size()]; };
  auto sample = [&](std::size_t channel) {
    if (format.wBitsPerSample == 8) return std::int16_t((byteAt(channel) - 128) * 256);
    return std::int16_t(byteAt(2 * channel) | byteAt(2 * channel + 1) << 8);
  };
  return {sample(0), sample(format.nChannels - 1u)};
}

TEST_F(PartBlockBuffers, PlayTheirBytesInOrderAcrossTheEnd) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    DWORD bytes;
    DWORD from;  // SetCurrentPosition before Play
    bool looping;
    DWORD start;         // where playing starts: `from` rounded down to whole blocks
    std::size_t frames;  // what a one-shot plays
  } cases[] = {
      {"16-bit stereo, 23 slots of 7670", pcm(44100, 2, 16), 176410, 0, true, 0, 0},
      {"16-bit stereo, 29 slots of 6083", pcm(44100, 2, 16), 176407, 0, true, 0, 0},
      {"16-bit mono, 23 slots of 3835", pcm(44100, 1, 16), 88205, 0, true, 0, 0},
      {"8-bit stereo, 23 slots of 3835", pcm(44100, 2, 8), 88205, 0, true, 0, 0},
      {"8-bit mono, 29 slots of 1521", pcm(44100, 1, 8), 44109, 0, true, 0, 0},
      {"16-bit stereo from inside a block", pcm(44100, 2, 16), 176410, 7671, true, 7668, 0},
      {"16-bit stereo once", pcm(44100, 2, 16), 176410, 0, false, 0, 44102},
      {"8-bit stereo once from a slot", pcm(44100, 2, 8), 88205, 3835, false, 3834, 42185},
      {"16-bit stereo once from its part block", pcm(44100, 2, 16), 176410, 176409, false,
       176408, 0},
  };
  for (const Case& c : cases) {
    const std::size_t block = c.format.nBlockAlign;
    // The converter goes through floating point and may miss by one; a byte
    // slipped moves a sample by 256 or more.
    const int tolerance = c.format.wBitsPerSample == 16 && c.format.nChannels == 2 ? 0 : 16;
    std::vector<BYTE> ring(c.bytes);
    for (std::size_t k = 0; k < ring.size(); ++k) ring[k] = rampByte(k);
    IDirectSoundBuffer* buffer = makeBuffer(c.bytes, c.format);
    ASSERT_TRUE(writeBytes(buffer, 0, ring)) << c.name;
    ASSERT_EQ(buffer->SetCurrentPosition(c.from), DS_OK) << c.name;
    const std::size_t before = recording().frames();
    const ClockTime played = clock_->now();
    ASSERT_EQ(buffer->Play(0, 0, c.looping ? DSBPLAY_LOOPING : 0), DS_OK) << c.name;
    clock_->advance(1500ms);  // past the end once

    Recording recording = this->recording();
    const std::size_t start = firstSoundingFrame(recording, before);
    if (!c.looping) {
      EXPECT_EQ(statusOf(buffer), 0u) << c.name << ": stopped at its end";
      if (c.frames == 0) {
        EXPECT_EQ(start, recording.frames()) << c.name << ": sound from less than a block";
        continue;
      }
    }
    ASSERT_LT(start, recording.frames()) << c.name << ": no sound";
    EXPECT_GE(recording.dueAt(start) - played, ClockTime(40ms)) << c.name << ": start latency";
    EXPECT_LE(recording.dueAt(start) - played, ClockTime(60ms)) << c.name << ": start latency";
    const std::size_t heard = c.looping ? recording.frames() - start : c.frames;
    ASSERT_LE(start + heard, recording.frames()) << c.name << ": cut short";
    const auto sound = firstMismatch(
        recording, start, heard,
        [&](auto f) { return ringFrame(ring, c.format, c.start, f - start); }, tolerance);
    EXPECT_FALSE(sound) << c.name << ": " << describe(sound);
    if (!c.looping) {
      const auto silence = firstMismatch(
          recording, start + heard, recording.frames() - start - heard,
          [](auto) { return std::pair<std::int16_t, std::int16_t>{0, 0}; });
      EXPECT_FALSE(silence) << c.name << ", after the last whole block: " << describe(silence);
      continue;
    }

    // On the second pass the positions are byte offsets off the first pass's
    // blocks, where the size is not whole blocks.
    const Positions at = positionsOf(buffer);
    const std::size_t playing = recording.frames() - recording.periodFrames - start;
    EXPECT_EQ(at.play, (c.start + playing * block) % c.bytes) << c.name << ": play position";
    EXPECT_EQ(at.write, (c.start + (playing + recording.periodFrames) * block) % c.bytes)
        << c.name << ": write position";
    if (c.bytes % block != 0) {
      EXPECT_NE(at.play % block, 0u) << c.name << ": on the first pass's blocks";
    }
    // Stopped there and played again, it goes on from that very byte and
    // across the end once more.
    ASSERT_EQ(buffer->Stop(), DS_OK) << c.name;
    const std::size_t stopped = this->recording().frames();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK) << c.name;
    clock_->advance(1500ms);
    ASSERT_EQ(buffer->Stop(), DS_OK) << c.name;
    recording = this->recording();
    const std::size_t resumed = firstSoundingFrame(recording, stopped);
    ASSERT_LT(resumed, recording.frames()) << c.name << ": no sound after resuming";
    ASSERT_GT(at.play + (recording.frames() - resumed) * block, c.bytes)
        << c.name << ": no second wrap";
    const auto again = firstMismatch(
        recording, resumed, recording.frames() - resumed,
        [&](auto f) { return ringFrame(ring, c.format, at.play, f - resumed); }, tolerance);
    EXPECT_FALSE(again) << c.name << ", resumed at byte " << at.play << ": " << describe(again);
    clock_->advance(20ms);
  }
}

// Buffers in other formats than the device's go through the converter.
std::vector<BYTE> floatBytes(std::initializer_list<float> samples) {
  std::vector<BYTE> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), std::data(samples), bytes.size());
  return bytes;
}

// Plays a quarter of a second of `frame`, repeated, once; returns the
// recording and where its sound starts and ends.
struct Played {
  Recording recording;
  std::size_t start;
  std::size_t end;
};

class Conversion : public MemoryDeviceTest {
 protected:
  Played playOnce(const WAVEFORMATEXTENSIBLE& format, const std::vector<BYTE>& frame) {
    const DWORD frames = format.Format.nSamplesPerSec / 4;
    std::vector<BYTE> bytes;
    for (DWORD i = 0; i < frames; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    IDirectSoundBuffer* buffer = makeBuffer(DWORD(bytes.size()), format);
    EXPECT_TRUE(buffer && writeBytes(buffer, 0, bytes));
    const std::size_t before = recording().frames();
    EXPECT_TRUE(buffer && buffer->Play(0, 0, 0) == DS_OK);
    clock_->advance(400ms);
    EXPECT_TRUE(buffer && statusOf(buffer) == 0u) << "stopped at its end";
    Played played{recording(), 0, 0};
    played.start = firstSoundingFrame(played.recording, before);
    played.end = played.recording.frames();
    const Recording& r = played.recording;
    while (played.end > played.start && r.sample(played.end - 1, 0) == 0 &&
           r.sample(played.end - 1, 1) == 0)
      --played.end;
    return played;
  }
};

TEST_F(Conversion, TurnsEachFormatIntoTheDevicesRateChannelsAndSamples) {
  const auto tagged = [](WAVEFORMATEX format, WORD tag) {
    format.wFormatTag = tag;
    return asBlock(format);
  };
  struct Case {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    std::vector<BYTE> frame;  // repeated over the whole buffer
    std::int16_t left;
    std::int16_t right;
  } cases[] = {
      {"8-bit mono at 24000 Hz", asBlock(pcm(24000, 1, 8)), {0xC0}, 16384, 16384},
      {"8-bit stereo at 8000 Hz", asBlock(pcm(8000, 2, 8)), {0x40, 0xA0}, -16384, 8192},
      {"16-bit mono at 48000 Hz", asBlock(pcm(48000, 1, 16)), {0x10, 0x27}, 10000, 10000},
      {"16-bit stereo at 44100 Hz", asBlock(pcm(44100, 2, 16)), {0x10, 0x27, 0xF0, 0xD8}, 10000,
       -10000},
      {"16-bit mono at 192000 Hz", asBlock(pcm(192000, 1, 16)), {0x30, 0xF8}, -2000, -2000},
      {"24-bit stereo at 96000 Hz", asBlock(pcm(96000, 2, 24)), {0x80, 0x10, 0x27, 0x00, 0xF0, 0xD8},
       10000, -10000},
      {"32-bit mono at 44100 Hz", asBlock(pcm(44100, 1, 32)), {0x00, 0x00, 0x10, 0x27}, 10000, 10000},
      {"float stereo at 48000 Hz", tagged(pcm(48000, 2, 32), WAVE_FORMAT_IEEE_FLOAT),
       floatBytes({0.5f, -0.25f}), 16384, -8192},
      {"extensible 24-bit stereo at 192000 Hz, 20 bits valid",
       extensible(192000, 2, 24, KSDATAFORMAT_SUBTYPE_PCM, 0, 20), {0x00, 0x10, 0x27, 0x00, 0xF0, 0xD8},
       10000, -10000},
      {"extensible float mono at 11025 Hz, front centre",
       extensible(11025, 1, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, SPEAKER_FRONT_CENTER),
       floatBytes({-0.5f}), -16384, -16384},
      {"extensible 16-bit stereo at 88200 Hz, front left and right",
       extensible(88200, 2, 16, KSDATAFORMAT_SUBTYPE_PCM, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT),
       {0x10, 0x27, 0xF0, 0xD8}, 10000, -10000},
  };
  for (const Case& c : cases) {
    const Played played = playOnce(c.format, c.frame);
    const double length = double(played.end - played.start);
    EXPECT_NEAR(length, 12000, 120) << c.name << ": frames of sound";
    std::size_t off = 0;
    for (std::size_t f = played.start + 100; f + 100 < played.end; ++f) {
      off += std::abs(played.recording.sample(f, 0) - c.left) > 100 ||
             std::abs(played.recording.sample(f, 1) - c.right) > 100;
    }
    EXPECT_EQ(off, 0u) << c.name << ": frames away from (" << c.left << ", " << c.right << ")";
  }
}

// Each speaker of a 5.1 buffer alone: the front ones go to their side, the
// centre to both at -3 dB, the surrounds to their side at -3 dB, the LFE
// nowhere, as the usual downmix has it, scaled so that all at once cannot clip.
TEST_F(Conversion, DownmixesSurroundWithTheUsualMatrixKeepingEverySpeakerButTheLfe) {
  constexpr DWORD kBack51 = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
                            SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
  struct Layout {
    const char* name;
    DWORD mask;  // 0: the usual layout of six channels, with side surrounds
  } layouts[] = {{"5.1 with back surrounds", kBack51}, {"six channels, no mask", 0}};
  constexpr double kHalfPower = 0.7071;
  struct Speaker {
    const char* name;
    double left;  // of the front left speaker's level
    double right;
  } speakers[] = {{"front left", 1, 0}, {"front right", 0, 1}, {"front centre", kHalfPower, kHalfPower},
                  {"LFE", 0, 0},        {"left surround", kHalfPower, 0}, {"right surround", 0, kHalfPower}};
  for (const Layout& layout : layouts) {
    const WAVEFORMATEXTENSIBLE format = extensible(48000, 6, 16, KSDATAFORMAT_SUBTYPE_PCM, layout.mask);
    double frontLeft = 0;
    for (std::size_t channel = 0; channel < 6; ++channel) {
      std::vector<BYTE> frame(12, 0);
      frame[channel * 2 + 1] = 0x40;  // 16384
      const Played played = playOnce(format, frame);
      const Speaker& speaker = speakers[channel];
      const std::string name = std::string(layout.name) + ", " + speaker.name;
      const std::size_t middle = played.start + 6000;
      if (speaker.left == 0 && speaker.right == 0) {
        EXPECT_EQ(played.end, played.start) << name << ": heard";
        continue;
      }
      ASSERT_GT(played.end, middle) << name << ": not heard";
      const double left = played.recording.sample(middle, 0);
      const double right = played.recording.sample(middle, 1);
      if (channel == 0) frontLeft = left;
      EXPECT_GT(frontLeft, 16384 * 0.3) << name << ": the front left's level";
      EXPECT_NEAR(left, frontLeft * speaker.left, frontLeft * 0.02) << name << ": left";
      EXPECT_NEAR(right, frontLeft * speaker.right, frontLeft * 0.02) << name << ": right";
    }
  }
}

TEST_F(Conversion, KeepsSamplesExactWhenOnlyTheChannelsDiffer) {
  constexpr std::size_t kFrames = 4800;
  std::vector<std::int16_t> mono;
  for (std::size_t i = 0; i < kFrames; ++i) mono.push_back(leftOf(i));
  IDirectSoundBuffer* buffer = makeBuffer(DWORD(kFrames * 2), pcm(kRate, 1, 16));
  ASSERT_TRUE(writeBytes(buffer, 0, bytesOf(mono)));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  clock_->advance(300ms);
  const Recording recording = this->recording();
  const std::size_t start = firstSoundingFrame(recording);
  const auto mismatch = firstMismatch(recording, start, recording.frames() - start, [&](auto f) {
    const std::int16_t sample = leftOf((f - start) % kFrames);
    return std::pair{sample, sample};
  });
  EXPECT_FALSE(mismatch) << describe(mismatch);
}

TEST_F(Conversion, AnUntouchedBufferPlaysSilence) {
  for (const WAVEFORMATEX& format : {pcm(22050, 1, 8), pcm(11025, 2, 16), pcm(kRate, 2, 16)}) {
    IDirectSoundBuffer* buffer =
        makeBuffer(format.nSamplesPerSec / 10 * format.nBlockAlign, format);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  }
  clock_->advance(300ms);
  const Recording recording = this->recording();
  ASSERT_EQ(recording.frames(), 30 * kPeriodFrames);
  EXPECT_EQ(firstSoundingFrame(recording), recording.frames());
}

// The frame of the signal that a recorded frame holds.
std::size_t signalFrameOf(const Recording& recording, std::size_t frame) {
  return std::size_t(-recording.sample(frame, 1) - 1) * 32000 + std::size_t(recording.sample(frame, 0) - 1);
}

class OnADeviceWhoseClockIsOff : public Playback, public testing::WithParamInterface<int> {
 protected:
  OnADeviceWhoseClockIsOff() : Playback({.clockSkewPpm = GetParam()}) {}
};

// A device 1000 parts per million fast (or slow) would take 55 ms more (or
// less) of a looping buffer over 55 s than the clock gives. The buffer
// keeps to the clock within a few milliseconds: its sound goes on in order,
// a frame now and then heard twice (or left out).
TEST_P(OnADeviceWhoseClockIsOff, ALoopingBufferKeepsToTheClock) {
  const int skew = GetParam();
  constexpr std::size_t kFrames = kRate;
  IDirectSoundBuffer* buffer = signalBuffer(kFrames);
  const ClockTime played = now();
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  advanceTo(played + 5s);
  const Positions settled = positionsOf(buffer);
  advanceTo(played + 60s);
  const Positions later = positionsOf(buffer);
  // 55 s of the clock are 55 whole rounds of the buffer.
  const auto ring = std::ptrdiff_t(kFrames);
  const std::ptrdiff_t framesOn =
      (std::ptrdiff_t(later.play / kFrameBytes) - std::ptrdiff_t(settled.play / kFrameBytes) + ring) % ring;
  const std::ptrdiff_t off = framesOn > ring / 2 ? framesOn - ring : framesOn;
  EXPECT_LE(std::abs(off), std::ptrdiff_t(kRate / 100))
      << "the play position, 55 s on, is off the clock by " << off << " frames";

  const Recording recording = this->recording();
  const std::size_t from = recording.firstFrameAt(played + 1s);
  std::size_t repeated = 0, leftOut = 0, broken = 0;
  for (std::size_t f = from + 1; f < recording.frames(); ++f) {
    const std::size_t step = (signalFrameOf(recording, f) + kFrames - signalFrameOf(recording, f - 1)) % kFrames;
    repeated += step == 0;
    leftOut += step == 2;
    broken += step > 2;
  }
  EXPECT_EQ(broken, 0u) << "frames further on than the next";
  EXPECT_EQ(skew > 0 ? leftOut : repeated, 0u) << "corrections the wrong way";
  const double corrected = double(skew > 0 ? repeated : leftOut);
  const double drift = std::abs(skew) * 1e-6 * double(recording.frames() - from);
  EXPECT_NEAR(corrected, drift, kRate / 100) << "frames heard twice or left out";
}

INSTANTIATE_TEST_SUITE_P(Skews, OnADeviceWhoseClockIsOff, testing::Values(1000, -1000),
                         [](const auto& info) { return info.param > 0 ? "fast" : "slow"; });

class AtARateOfItsOwn : public Playback, public testing::WithParamInterface<DWORD> {};

// The device frame of the loudest sample within each whole second.
std::vector<std::size_t> loudestEachSecond(const Recording& recording) {
  std::vector<std::size_t> loudest;
  for (std::size_t from = 0; from + kRate <= recording.frames(); from += kRate) {
    std::size_t best = from;
    for (std::size_t f = from; f < from + kRate; ++f)
      if (std::abs(recording.sample(f, 0)) > std::abs(recording.sample(best, 0))) best = f;
    loudest.push_back(best);
  }
  return loudest;
}

// A buffer at a rate of its own, converted to the device's, plays a second
// of its sound in a second of the device: a click at its start comes every
// 48000 device frames, the sixtieth where the first was.
TEST_P(AtARateOfItsOwn, ALoopingBufferPlaysASecondASecond) {
  const DWORD rate = GetParam();
  IDirectSoundBuffer* buffer = makeBuffer(rate * 2, pcm(rate, 1, 16));
  std::vector<std::int16_t> second(rate, 0);
  second[0] = 30000;
  ASSERT_TRUE(writeBytes(buffer, 0, bytesOf(second)));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  advanceTo(now() + 61s);
  const std::vector<std::size_t> clicks = loudestEachSecond(recording());
  ASSERT_GE(clicks.size(), 60u);
  const auto drift = std::ptrdiff_t(clicks[59]) - std::ptrdiff_t(clicks[0]) - std::ptrdiff_t(59 * kRate);
  EXPECT_LE(std::abs(drift), 2) << "the sixtieth click lies " << drift << " frames off the first's place";
}

INSTANTIATE_TEST_SUITE_P(Rates, AtARateOfItsOwn, testing::Values(44100, 22050, 11025, 8000),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

}  // namespace
