// The memory audio driver, for tests: an output device that consumes sound
// on the clock seam, one 10 ms period per multimedia-timer beat, exactly as
// the sdl driver's device does in real time, and records what it plays.
// Stopped (no buffer has played for a while), it takes nothing from the
// mixer and records silence, on the same clock.
//
//   platform::ScopedManualClock clock;
//   platform::audio::memory::ScopedMemoryAudio audio({.frequency = 44100});
//   ... DirectSoundCreate, CreateSoundBuffer, Play ...
//   clock->advance(1s);                 // the device takes 100 periods
//   auto played = audio.recording();   // what it played, in order
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/dsound/audio_drivers.h"
#include "platform/win32/clock.h"
#include "win32.h"

namespace platform::audio::memory {

inline constexpr std::chrono::milliseconds kPeriod{10};

struct DeviceSettings {
  DWORD frequency = 48000;  // a multiple of 100 from 1000 to 192000: whole-frame periods
  WORD channels = 2;        // 1 or 2
  bool present = true;      // false: there is no output device, DirectSoundCreate fails
  bool record = true;       // false: what it plays is dropped, for runs too long to keep it
  int clockSkewPpm = 0;     // its clock runs this many parts per million fast (> 0) or slow
  // Each start takes this long before the device takes its first period, as
  // a sound server may when a stream is set up.
  std::chrono::milliseconds startDelay{0};
  // How long a period it has taken waits before it is heard, as a sound
  // server's buffer holds it.
  std::chrono::milliseconds latency{0};
};

// What a device has played: signed 16-bit samples, channels interleaved.
struct Recording {
  DWORD frequency = 0;
  WORD channels = 0;
  std::size_t periodFrames = 0;
  ClockTime startedAt{};  // the device's first period is due one period later
  ClockTime latency{};    // from a period's being taken to its being heard
  std::vector<std::int16_t> samples;
  std::size_t pulledPeriods = 0;  // those taken from the mixer; the rest, silence while stopped

  std::size_t frames() const { return channels ? samples.size() / channels : 0; }
  // When the period holding `frame` was heard: from then on it plays.
  ClockTime dueAt(std::size_t frame) const {
    return startedAt + latency + ClockTime(kPeriod) * std::int64_t(frame / periodFrames + 1);
  }
  // The first frame of the first period heard at or after `time`.
  std::size_t firstFrameAt(ClockTime time) const {
    const auto periods =
        (time - startedAt - latency + ClockTime(kPeriod) - ClockTime(1)) / ClockTime(kPeriod);
    return std::size_t(periods > 0 ? periods - 1 : 0) * periodFrames;
  }
  std::int16_t sample(std::size_t frame, WORD channel) const {
    return samples[frame * channels + channel];
  }
};

// Settings for memory devices opened from now on.
void configure(const DeviceSettings& settings);
DeviceSettings configuration();
// What the memory device opened last has played so far (empty if none).
Recording recording();

// Selects the memory driver with `settings` while it lives; then the
// previous driver and settings again.
class ScopedMemoryAudio {
 public:
  explicit ScopedMemoryAudio(const DeviceSettings& settings = {})
      : previous_(configuration()), driver_("memory") {
    configure(settings);
  }
  ~ScopedMemoryAudio() { configure(previous_); }
  ScopedMemoryAudio(const ScopedMemoryAudio&) = delete;
  ScopedMemoryAudio& operator=(const ScopedMemoryAudio&) = delete;

  Recording recording() const { return memory::recording(); }

 private:
  DeviceSettings previous_;
  dsound::ScopedAudioDriver driver_;
};

}  // namespace platform::audio::memory
