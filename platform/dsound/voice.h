// One sound buffer as the mixer sees it: its bytes, and where its playing
// stands. Every member is called under the mixer's lock.
//
// The bytes form a ring that need not hold a whole number of blocks: the
// mixer takes them in order from the play position and on from the start
// at the end, so a block may straddle the end (its first bytes from the
// tail, the rest from the head). A one-shot ends with the last whole block
// before the end. Positions are byte offsets below the size.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/dsound/audio_driver.h"
#include "platform/win32/clock.h"

namespace platform::dsound {

// After Play, a buffer stays silent for this long, counted in device frames
// from the first period after the call, before the mixer takes its first
// byte: sound starts 40 to 40 + one period ms after Play. From then on the
// mixer takes one period at a time, so it is never more than one period
// (plus a resampler's few frames of history) ahead of the play position.
inline constexpr std::chrono::milliseconds kStartLatency{40};

// The most frames put into a converter at once, which bounds what it makes
// at once.
inline constexpr std::size_t kMaxPutFrames = 1000;

class Voice {
 public:
  // `converter` is null when the buffer already has the device's format.
  Voice(const PcmFormat& format, std::size_t bytes, const DeviceFormat& device,
        std::unique_ptr<FormatConverter> converter);

  std::size_t bytes() const { return data_.size(); }
  std::size_t blockBytes() const { return format_.blockBytes(); }
  const BYTE* data() const { return data_.data(); }
  BYTE* data() { return data_.data(); }

  void play(bool looping);
  void stop();
  // Below bytes(); rounded down to a whole number of blocks from the start,
  // so that a buffer written from offset 0 plays in step with its samples.
  void setPosition(std::size_t offset);
  bool playing() const { return playing_; }
  bool looping() const { return looping_; }
  // Byte offsets: the byte the listener hears now (where the period the
  // mixer took last stands, less the device's latency, on by the time since
  // the mixer took it), and the first byte the mixer has not taken yet.
  std::size_t playPosition() const;
  std::size_t writePosition() const;

  // Adds this buffer's sound for the next `frames` device frames, taken at
  // `now`, to `mix`. `scratch` holds at least `frames` device frames.
  void mixInto(std::int32_t* mix, std::size_t frames, std::int16_t* scratch, ClockTime now);

 private:
  std::size_t render(std::int16_t* out, std::size_t frames);
  std::size_t copy(std::int16_t* out, std::size_t frames);
  std::size_t convert(std::int16_t* out, std::size_t frames);
  bool feed(std::size_t frames);
  std::span<const BYTE> nextBlocks(std::size_t frames);
  void advance(std::size_t bytes);
  bool oneShotAtEnd() const;
  bool drained() const;
  void restartAt(std::size_t offset);
  void finish();
  std::size_t sourceFramesFor(std::uint64_t deviceFrames) const;
  std::uint64_t heardFrames() const;

  PcmFormat format_;
  DeviceFormat device_;
  std::vector<BYTE> data_;
  std::unique_ptr<FormatConverter> converter_;
  std::array<BYTE, kMaxBlockBytes> straddling_{};  // the block across the end, put together

  bool playing_ = false;
  bool looping_ = false;
  std::size_t holdFrames_ = 0;     // device frames of silence left before the first byte
  std::size_t position_ = 0;       // byte where playing (re)starts
  std::size_t cursor_ = 0;         // next byte to take; a one-shot's may reach the size
  std::uint64_t emitted_ = 0;      // device frames made since position_
  std::uint64_t periodStart_ = 0;  // emitted_ when the period now playing began
  ClockTime periodTakenAt_{};      // when the mixer took that period
  bool inputEnded_ = false;        // a one-shot fed to its end into the converter
};

}  // namespace platform::dsound
