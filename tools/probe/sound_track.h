// The first sound stream of a file as an output device of the track's own
// rate and channels receives it: signed 16-bit samples, channels
// interleaved, read through the AVI library as the sound player reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "win32.h"

namespace probe {

struct SoundTrack {
  DWORD frequency = 0;
  WORD channels = 0;
  std::vector<std::int16_t> samples;
  std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// None unless the first sound stream is 8- or 16-bit PCM that the library reads.
std::optional<SoundTrack> readSoundTrack(const char* path);

}  // namespace probe
