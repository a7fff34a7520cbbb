// Shared by the sound player's tests: clips whose pictures carry their frame
// number and whose sound counts its own samples, a DirectSound object on the
// memory audio driver, and the sound player with its state in view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "AviSoundPlayer.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "player_fixture.h"
#include "tests/platform/dsound/dsound_fixture.h"

namespace playertest {

struct SoundClipSpec {
  DWORD rate = 25;  // video frames per second: rate / scale
  DWORD scale = 1;
  int frames = 10;
  WORD channels = 2;
  DWORD samplesPerSecond = 44100;
  WORD bitsPerSample = 16;
  DWORD initialFrames = 0;            // of the sound stream
  std::optional<DWORD> soundScale;    // of the sound stream; default: its block rate's
  std::optional<int> soundFrames;     // frames that have sound; default: all
  // Coded frames (as many as `frames`) and their format in place of the
  // pictures that carry their number.
  const vcmtest::VideoStream* codedVideo = nullptr;
};

// One sound chunk per frame: pictures that carry their frame number (or the
// coded video), and a counting track.
void writeSoundClip(const SoundClipSpec& spec, const std::filesystem::path& path);
// Samples first to end - 1 of a counting track, as the file holds them.
testsupport::Bytes countedSound(const SoundClipSpec& spec, std::uint64_t first, std::uint64_t end);

// Sample i of a counting track holds i + 1 (modulo 2^bits), on the right
// channel inverted, so that a moved, dropped or repeated sample shows; no
// sample before the 65535th (8-bit: 127th) looks like silence.
std::uint32_t countedSample(const SoundClipSpec& spec, std::uint64_t index);
// The sample of a counting track that a value of the left channel, as the
// device plays it, continues from `expected` (the nearest one of that value).
std::uint64_t sampleIndexOf(const SoundClipSpec& spec, std::int16_t played, std::uint64_t expected);
// The first sample of frame n: sound and pictures begin together.
std::uint64_t firstSampleOfFrame(const SoundClipSpec& spec, std::int64_t frame);

// The sound player with its protected state in view.
class SoundPlayerProbe : public CAviSoundPlayer {
 public:
  using CAviSoundPlayer::CAviSoundPlayer;
  using CAviSoundPlayer::m_bPlaying;
  using CAviSoundPlayer::m_nChunkBytes;
  using CAviSoundPlayer::m_nFrame;
  using CAviSoundPlayer::m_nFrameLag;
  using CAviSoundPlayer::m_nFramePeriod;
  using CAviSoundPlayer::m_nFrames;
  using CAviSoundPlayer::m_nFramesPerSecond;
  using CAviSoundPlayer::m_nSoundSlots;
  using CAviSoundPlayer::m_nWritten;
  using CAviSoundPlayer::m_nTimerId;
  using CAviSoundPlayer::m_pSoundBuffer;

  // The bytes of slot `slot` of the sound buffer.
  std::vector<BYTE> slotBytes(UINT slot) const;
  // The frame number that the latest decoded picture of a counting clip carries.
  LONG decodedFrame() const;
};

// What a probe saw after one of its ticks, on the timer thread.
struct TickSeen {
  platform::ClockTime at;
  UINT slotWritten;
  std::uint64_t positionWritten;  // counted from Start or the restart: the chunk it holds
  std::vector<BYTE> slot;  // that slot's bytes
  LONG frameShown;         // the latest decoded picture's frame number
};

// A probe that records every tick that played.
class RecordingPlayer : public SoundPlayerProbe {
 public:
  using SoundPlayerProbe::SoundPlayerProbe;
  int Tick() override;
  std::vector<TickSeen> ticks() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TickSeen> ticks_;
};

// The main window's presentation passes on the clock: a pair every 42 ms,
// each pass copying the player's latest picture into a surface, as the
// window's idle passes do. Declare it after the player.
class WindowPasses {
 public:
  struct Pair {
    platform::ClockTime at;
    LONG frameShown;  // the frame whose picture the pair put in the window
  };
  WindowPasses(SoundPlayerProbe& player, IDirectDrawSurface* window);
  ~WindowPasses();
  std::vector<Pair> pairs() const;

 private:
  static void CALLBACK Pass(UINT id, UINT, DWORD_PTR self, DWORD_PTR, DWORD_PTR);
  SoundPlayerProbe& player_;
  IDirectDrawSurface* window_;
  UINT timer_;
  mutable std::mutex mutex_;
  std::vector<Pair> pairs_;
};

// A DirectSound object on a memory device of the test's choosing. Declare it
// after the clock it runs on.
class SoundDevice {
 public:
  ~SoundDevice() { directSound_.reset(); }
  void open(const platform::audio::memory::DeviceSettings& settings = {});
  // A device that plays a counting track of `spec` without conversion.
  void openFor(const SoundClipSpec& spec) {
    open({.frequency = spec.samplesPerSecond, .channels = spec.channels});
  }
  IDirectSound* get() const { return directSound_.p; }
  platform::audio::memory::Recording recording() const { return audio_.recording(); }

 private:
  platform::audio::memory::ScopedMemoryAudio audio_;
  dsound_test::Held<IDirectSound> directSound_;
};

// The manual clock, a headless display and a sound device.
class SoundPlayerTest : public ManualClockTest {
 protected:
  std::filesystem::path soundClip(const SoundClipSpec& spec, const std::string& name) {
    const auto path = file(name + ".avi");
    writeSoundClip(spec, path);
    return path;
  }

  platform::faults::ScopedFaults faults_;
  SoundDevice sound_;
};

}  // namespace playertest
