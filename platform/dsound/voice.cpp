#include "platform/dsound/voice.h"

#include <algorithm>
#include <cstring>

namespace platform::dsound {
namespace {

BYTE silenceOf(const PcmFormat& format) { return format.bitsPerSample == 8 ? 0x80 : 0; }

std::size_t deviceBlockBytes(const DeviceFormat& device) {
  return std::size_t(device.channels) * sizeof(std::int16_t);
}

}  // namespace

Voice::Voice(const PcmFormat& format, std::size_t bytes, const DeviceFormat& device,
             std::unique_ptr<FormatConverter> converter)
    : format_(format),
      device_(device),
      data_(bytes, silenceOf(format)),
      frames_(bytes / format.blockBytes()),
      converter_(std::move(converter)) {}

void Voice::play(bool looping) {
  looping_ = looping;
  if (playing_) {
    // A one-shot whose last bytes went into the converter goes on from the start.
    if (looping && inputEnded_) {
      inputEnded_ = false;
      cursor_ = 0;
    }
    return;
  }
  playing_ = true;
  holdFrames_ = std::size_t(device_.frequency) * kStartLatency.count() / 1000;
  restartAt(position_);
}

void Voice::stop() {
  if (!playing_) return;
  const std::size_t at = playFrame();
  playing_ = false;
  holdFrames_ = 0;
  restartAt(at);
}

void Voice::setPosition(std::size_t offset) { restartAt(offset / blockBytes()); }

// What the converter read ahead is dropped; the device next plays from `frame`.
void Voice::restartAt(std::size_t frame) {
  position_ = frame;
  cursor_ = frame;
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

std::size_t Voice::playFrame() const {
  if (!playing_) return position_;
  return (position_ + sourceFramesFor(periodStart_)) % frames_;
}

std::size_t Voice::playPosition() const { return playFrame() * blockBytes(); }

std::size_t Voice::writePosition() const {
  return (playing_ ? cursor_ % frames_ : position_) * blockBytes();
}

void Voice::mixInto(std::int32_t* mix, std::size_t frames, std::int16_t* scratch) {
  if (!playing_) return;
  const std::size_t hold = std::min(holdFrames_, frames);
  holdFrames_ -= hold;
  if (hold == frames) return;
  const std::size_t wanted = frames - hold;
  periodStart_ = emitted_;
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
  const std::size_t block = blockBytes();
  std::size_t made = 0;
  while (made < frames) {
    if (cursor_ == frames_) {
      if (!looping_) break;
      cursor_ = 0;
    }
    const std::size_t n = std::min(frames - made, frames_ - cursor_);
    std::memcpy(out + made * device_.channels, data_.data() + cursor_ * block, n * block);
    made += n;
    cursor_ += n;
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
  const std::size_t n = std::min(frames, frames_ - cursor_);
  const std::size_t block = blockBytes();
  if (!converter_->put(data_.data() + cursor_ * block, n * block)) return false;
  cursor_ += n;
  if (cursor_ == frames_) {
    if (looping_) {
      cursor_ = 0;
    } else {
      converter_->flush();
      inputEnded_ = true;
    }
  }
  return true;
}

bool Voice::drained() const {
  if (converter_) return inputEnded_ && converter_->availableBytes() == 0;
  return !looping_ && cursor_ == frames_;
}

}  // namespace platform::dsound
