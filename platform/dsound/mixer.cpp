#include "platform/dsound/mixer.h"

#include <algorithm>
#include <limits>

namespace platform::dsound {

Mixer::Mixer(const DeviceFormat& device)
    : device_(device),
      sum_(device.periodFrames * device.channels),
      scratch_(device.periodFrames * device.channels) {}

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
  const std::size_t samples = frames * device_.channels;
  std::fill_n(sum_.begin(), samples, 0);
  for (Voice* voice : voices_) voice->mixInto(sum_.data(), frames, scratch_.data());
  constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
  constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
  for (std::size_t i = 0; i < samples; ++i) out[i] = std::int16_t(std::clamp(sum_[i], low, high));
}

}  // namespace platform::dsound
