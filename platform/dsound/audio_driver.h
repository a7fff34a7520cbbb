// The audio driver contract: what a driver gives the DirectSound core. The
// core does the validation, the bookkeeping and the error codes; a driver
// only opens an output device and feeds it from the core's mixer. One more
// driver offers sample-format conversion alone.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "win32.h"

namespace platform::dsound {

// How a buffer stores one sample: little-endian integers (8-bit unsigned,
// the wider ones signed; 24-bit in three bytes) or 32-bit IEEE floats.
enum class SampleType { u8, s16, s24, s32, f32 };

constexpr std::size_t bytesPerSample(SampleType type) {
  switch (type) {
    case SampleType::u8:
      return 1;
    case SampleType::s16:
      return 2;
    case SampleType::s24:
      return 3;
    case SampleType::s32:
    case SampleType::f32:
      return 4;
  }
  return 4;
}

// The most channels a buffer has, and so the largest block.
inline constexpr WORD kMaxChannels = 8;
inline constexpr std::size_t kMaxBlockBytes = kMaxChannels * 4;

// A buffer's sound, channels interleaved.
struct PcmFormat {
  DWORD frequency;
  WORD channels;
  SampleType sampleType = SampleType::s16;
  DWORD channelMask = 0;  // SPEAKER_* of the channels in their order; 0: the usual layout
  std::size_t blockBytes() const { return std::size_t(channels) * bytesPerSample(sampleType); }
  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// An output device's sound: signed 16-bit in the machine's byte order,
// channels interleaved, pulled one period of `periodFrames` frames at a time.
// A period is a whole number of milliseconds.
struct DeviceFormat {
  DWORD frequency;
  WORD channels;
  std::size_t periodFrames;
  // Frames between the mixer's taking a period and the listener's hearing
  // its start: what the device and its sound server hold ahead of it.
  std::size_t latencyFrames = 0;
};

// What a device plays: the mixer.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void render(std::int16_t* out, std::size_t frames) = 0;
};

// An open output device. It pulls nothing until started, nor once stopped
// until started again.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual DeviceFormat format() const = 0;
  virtual bool start(AudioSource& source) = 0;
  virtual void stop() = 0;
};

// Turns one buffer's sound into the device's format; it may hold back a few
// frames (a resampler's history) until more input comes or it is flushed.
class FormatConverter {
 public:
  virtual ~FormatConverter() = default;
  virtual bool put(const BYTE* input, std::size_t bytes) = 0;
  virtual std::size_t availableBytes() const = 0;
  virtual std::size_t get(std::int16_t* out, std::size_t bytes) = 0;
  virtual void flush() = 0;  // no more input: what it holds back becomes available
  virtual void clear() = 0;  // the input jumps: drop everything
};

// Each operation, with its thread, its lock and whether a driver may leave it out:
//
// AudioDriver::open      UI thread (DirectSoundCreate), no lock. Required.
//                        Opens the default output device, or returns null
//                        when there is none.
// AudioDevice::format    UI thread, no lock. Required.
// AudioDevice::start     Right after open (UI thread), and again after stop
//                        when a buffer is made or plays (UI or timer thread),
//                        always with the same source; under the device
//                        activity's lock, never the mixer's. Required. From
//                        then on the device calls source.render on its own
//                        audio thread, one call at a time, each for up to one
//                        period; render takes the mixer's lock itself. False
//                        when the device can no longer play; a later start
//                        tries again.
// AudioDevice::stop      Timer thread, under the device activity's lock,
//                        never the mixer's (a running render needs it), only
//                        after a start that succeeded. Required. Returns only
//                        once no render runs and none will start before the
//                        next start. The device may let go of the system's
//                        device meanwhile: the sdl driver closes SDL's, since
//                        an open one wakes its audio thread every period even
//                        while paused.
// ~AudioDevice           UI thread, no lock (never the mixer's: a running
//                        render needs it). Required. Returns only once no
//                        render runs and none will start.
// FormatConversion::make UI or timer thread (CreateSoundBuffer), no lock.
//                        Required of the one driver that offers conversion;
//                        null when it cannot convert.
// FormatConverter::*     any thread, under the mixer's lock, so one call at a
//                        time; put takes at most 1000 frames.
// ~FormatConverter       UI or timer thread, no lock, once the mixer has let
//                        go of it.
struct AudioDriver {
  const char* name;
  bool onRequestOnly;  // a driver for tests: never the default
  std::unique_ptr<AudioDevice> (*open)();
};

// Whether a buffer's bytes are already the device's: then they play unconverted.
inline bool playsUnconverted(const PcmFormat& format, const DeviceFormat& device) {
  return std::endian::native == std::endian::little && format.sampleType == SampleType::s16 &&
         format.channelMask == 0 && format.frequency == device.frequency &&
         format.channels == device.channels;
}

struct FormatConversion {
  std::unique_ptr<FormatConverter> (*make)(const PcmFormat& from, const DeviceFormat& to);
};

// Exported once by each driver.
extern const AudioDriver sdlAudioDriver;
extern const AudioDriver memoryAudioDriver;
extern const FormatConversion swresampleFormatConversion;

}  // namespace platform::dsound
