// A WAV file of what an output device played.
#pragma once

#include <string>

#include "platform/drivers/audio/memory/memory_audio.h"

namespace probe {

// 16-bit PCM in the recording's rate and channels; false when the file
// cannot be written.
bool writeWav(const platform::audio::memory::Recording& recording, const std::string& path);

}  // namespace probe
