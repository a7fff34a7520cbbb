#include "platform/dsound/mixer.h"

#include <algorithm>
#include <limits>

#include "platform/win32/clock.h"

namespace platform::dsound {

Mixer::Mixer(const DeviceFormat& device)
    : device_(device),
      pace_(device.frequency),
      sum_((device.periodFrames + 1) * device.channels),
      scratch_((device.periodFrames + 1) * device.channels) {}

void Mixer::attach(Voice& voice) { voices_.push_back(&voice); }

void Mixer::detach(Voice& voice) { std::erase(voices_, &voice); }

bool Mixer::anyPlaying() const {
  return std::any_of(voices_.begin(), voices_.end(), [](const Voice* voice) { return voice->playing(); });
}

void Mixer::render(std::int16_t* out, std::size_t frames) {
  std::lock_guard lock(mutex_);
  // A device may ask for more than a period; the buffers still move one
  // period at a time.
  while (frames > 0) {
    const std::size_t n = std::min(frames, device_.periodFrames);
    renderPeriod(out, n);
    out += n * device_.channels;
    frames -= n;
  }
}

void Mixer::renderPeriod(std::int16_t* out, std::size_t frames) {
  const ClockTime now = currentClock().now();
  const std::size_t given = pace_.framesFor(frames, now);
  std::fill_n(sum_.begin(), given * device_.channels, 0);
  for (Voice* voice : voices_) voice->mixInto(sum_.data(), given, scratch_.data(), now);
  // A frame given beyond the period is left out, one short of it is the last
  // frame again.
  constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
  constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::int32_t* from = sum_.data() + std::min(frame, given - 1) * device_.channels;
    for (WORD channel = 0; channel < device_.channels; ++channel)
      *out++ = std::int16_t(std::clamp(from[channel], low, high));
  }
}

}  // namespace platform::dsound
