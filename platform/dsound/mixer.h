// The mixer that the output device pulls from: it sums the playing buffers,
// each already in the device's format, with saturation, as many frames of
// them a period as keep them at their rate by the system's clock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/dsound/audio_driver.h"
#include "platform/dsound/device_pace.h"
#include "platform/dsound/voice.h"

namespace platform::dsound {

class Mixer final : public AudioSource {
 public:
  explicit Mixer(const DeviceFormat& device);

  const DeviceFormat& deviceFormat() const { return device_; }

  // Guards the voices, everything in them, and whether the device is gone.
  std::mutex& mutex() { return mutex_; }
  // Under the lock.
  void attach(Voice& voice);
  void detach(Voice& voice);
  void loseDevice() { deviceLost_ = true; }
  bool anyPlaying() const;
  bool deviceLost() const { return deviceLost_; }
  // Before the device starts (again).
  void deviceStarts() { pace_.restart(); }

  // On the device's audio thread; takes the lock.
  void render(std::int16_t* out, std::size_t frames) override;

 private:
  void renderPeriod(std::int16_t* out, std::size_t frames);

  const DeviceFormat device_;
  std::mutex mutex_;
  std::vector<Voice*> voices_;
  DevicePace pace_;
  std::vector<std::int32_t> sum_;      // one period and a frame
  std::vector<std::int16_t> scratch_;  // one period and a frame of one voice
  bool deviceLost_ = false;
};

}  // namespace platform::dsound
