// The table of audio drivers and the choice among them. The first driver
// that is not for tests only is the default; a test picks another by name
// before it creates anything.
#pragma once

#include <string_view>

#include "platform/dsound/audio_driver.h"

namespace platform::dsound {

const AudioDriver* findAudioDriver(std::string_view name);

// The driver that DirectSoundCreate opens from now on. An unknown name
// changes nothing and returns false.
bool selectAudioDriver(std::string_view name);
const AudioDriver& selectedAudioDriver();

// The conversion that every device's buffers go through.
const FormatConversion& formatConversion();

// Selects a driver for the lifetime of this object, then the previous one.
class ScopedAudioDriver {
 public:
  explicit ScopedAudioDriver(std::string_view name);
  ~ScopedAudioDriver();
  ScopedAudioDriver(const ScopedAudioDriver&) = delete;
  ScopedAudioDriver& operator=(const ScopedAudioDriver&) = delete;

 private:
  const AudioDriver& previous_;
};

}  // namespace platform::dsound
