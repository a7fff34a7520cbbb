#include "platform/dsound/voice.h"

#include <algorithm>
#include <cstring>

namespace platform::dsound {
namespace {

BYTE silenceOf(const PcmFormat& format) { return format.sampleType == SampleType::u8 ? 0x80 : 0; }

std::size_t deviceBlockBytes(const DeviceFormat& device) {
  return std::size_t(device.channels) * sizeof(std::int16_t);
}

}  // namespace

Voice::Voice(const PcmFormat& format, std::size_t bytes, const DeviceFormat& device,
             std::unique_ptr<FormatConverter> converter)
    : format_(format),
      device_(device),
      data_(bytes, silenceOf(format)),
      converter_(std::move(converter)) {}

void Voice::play(bool looping) {
  looping_ = looping;
  if (playing_) {
    // A one-shot whose last whole block went into the converter goes on
    // around the ring: its cursor stayed at the end.
    if (looping) inputEnded_ = false;
    return;
  }
  playing_ = true;
  holdFrames_ = std::size_t(device_.frequency) * kStartLatency.count() / 1000;
  restartAt(position_);
}

// Keeps the play position exactly, also where wrapping in a buffer that is
// not whole blocks has moved it off the block grid, so that Play goes on
// unbroken.
void Voice::stop() {
  if (!playing_) return;
  const std::size_t at = playPosition();
  playing_ = false;
  holdFrames_ = 0;
  restartAt(at);
}

void Voice::setPosition(std::size_t offset) { restartAt(offset - offset % blockBytes()); }

// What the converter read ahead is dropped; the device next plays from `offset`.
void Voice::restartAt(std::size_t offset) {
  position_ = offset;
  cursor_ = offset;
  emitted_ = 0;
  periodStart_ = 0;
  inputEnded_ = false;
  if (converter_) converter_->clear();
}

void Voice::finish() {
  playing_ = false;
  restartAt(0);
}

std::size_t Voice::sourceFramesFor(std::uint64_t deviceFrames) const {
  return std::size_t(deviceFrames * format_.frequency / device_.frequency);
}

// The bytes go out in ring order, so the play position is as many blocks on
// from where playing started as the device has played, around the ring.
std::size_t Voice::playPosition() const {
  if (!playing_) return position_;
  return (position_ + sourceFramesFor(heardFrames()) * blockBytes()) % bytes();
}

// The device plays on between the mixer's calls, a period a call: between
// two, the listener moves on through the period by the clock, never past it.
std::uint64_t Voice::heardFrames() const {
  const auto sinceTaken =
      std::clamp(currentClock().now() - periodTakenAt_, ClockTime::zero(), ClockTime(std::chrono::seconds(1)));
  const std::uint64_t into = std::min<std::uint64_t>(
      std::uint64_t(sinceTaken.count()) * device_.frequency / 1'000'000'000, emitted_ - periodStart_);
  const std::uint64_t reached = periodStart_ + into;
  return reached > device_.latencyFrames ? reached - device_.latencyFrames : 0;
}

std::size_t Voice::writePosition() const { return playing_ ? cursor_ % bytes() : position_; }

void Voice::mixInto(std::int32_t* mix, std::size_t frames, std::int16_t* scratch, ClockTime now) {
  if (!playing_) return;
  const std::size_t hold = std::min(holdFrames_, frames);
  holdFrames_ -= hold;
  if (hold == frames) return;
  const std::size_t wanted = frames - hold;
  periodStart_ = emitted_;
  periodTakenAt_ = now;
  const std::size_t made = render(scratch, wanted);
  emitted_ += made;
  std::int32_t* to = mix + hold * device_.channels;
  for (std::size_t i = 0; i < made * device_.channels; ++i) to[i] += scratch[i];
  if (made < wanted || drained()) finish();
}

std::size_t Voice::render(std::int16_t* out, std::size_t frames) {
  return converter_ ? convert(out, frames) : copy(out, frames);
}

// The buffer has the device's format: its frames go out as they are.
std::size_t Voice::copy(std::int16_t* out, std::size_t frames) {
  std::size_t made = 0;
  while (made < frames) {
    const std::span<const BYTE> blocks = nextBlocks(frames - made);
    if (blocks.empty()) break;
    std::memcpy(out + made * device_.channels, blocks.data(), blocks.size());
    made += blocks.size() / blockBytes();
    advance(blocks.size());
  }
  return made;
}

// Feeds the converter only as much as this period needs, so that the mixer
// stays no further ahead than one period and the resampler's history.
std::size_t Voice::convert(std::int16_t* out, std::size_t frames) {
  const std::size_t outBlock = deviceBlockBytes(device_);
  const std::size_t wanted = frames * outBlock;
  while (converter_->availableBytes() < wanted && !inputEnded_) {
    const std::size_t missing = (wanted - converter_->availableBytes() + outBlock - 1) / outBlock;
    const std::size_t input =
        (missing * format_.frequency + device_.frequency - 1) / device_.frequency;
    if (!feed(std::clamp<std::size_t>(input, 1, kMaxPutFrames))) break;
  }
  return converter_->get(out, wanted) / outBlock;
}

bool Voice::feed(std::size_t frames) {
  const std::span<const BYTE> blocks = nextBlocks(frames);
  if (!blocks.empty()) {
    if (!converter_->put(blocks.data(), blocks.size())) return false;
    advance(blocks.size());
  }
  if (oneShotAtEnd()) {
    converter_->flush();
    inputEnded_ = true;
  }
  return true;
}

// Up to `frames` whole blocks from the cursor, in ring order: those that lie
// before the end, or else the one block across the end, put together from
// the tail and the head. Nothing once a one-shot has no whole block left.
std::span<const BYTE> Voice::nextBlocks(std::size_t frames) {
  if (oneShotAtEnd()) return {};
  const std::size_t block = blockBytes();
  const std::size_t tail = bytes() - cursor_;
  if (tail >= block) return {data_.data() + cursor_, std::min(frames, tail / block) * block};
  std::copy_n(data_.data() + cursor_, tail, straddling_.begin());
  std::copy_n(data_.data(), block - tail, straddling_.begin() + tail);
  return {straddling_.data(), block};
}

// Moves the cursor past bytes that nextBlocks gave; a looping buffer's cursor
// wraps to the start, a one-shot's stays at its end.
void Voice::advance(std::size_t taken) {
  cursor_ += taken;
  if (looping_ && cursor_ >= bytes()) cursor_ -= bytes();
}

bool Voice::oneShotAtEnd() const { return !looping_ && bytes() - cursor_ < blockBytes(); }

bool Voice::drained() const {
  if (converter_) return inputEnded_ && converter_->availableBytes() == 0;
  return oneShotAtEnd();
}

}  // namespace platform::dsound
