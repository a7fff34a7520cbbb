// How far each frame's sound reaching the output lies from its picture's
// reaching the screen, over one pass of the sound player.
//
// The output device's recording holds silence until the buffer starts, then
// the track in order. Where that begins is found by the recording's
// content, so that the figure rests on what was heard and not on a model of
// the player or the device.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "facts.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "sound_track.h"

namespace probe {

using platform::ClockTime;
using platform::audio::memory::Recording;

// The recording's frame where the buffer's first byte plays: where the
// track fits the recording best (read
// every second frame from a device of twice the track's rate, and so on).
// None when the sound does not start within the recording's first second,
// or when what should appear is silence and so could lie anywhere.
std::optional<std::size_t> findPassStart(const Recording& recording, const SoundTrack& track);

struct SyncInput {
  const Recording& recording;
  const SoundTrack& track;
  // When each frame's picture was put in the window, by frame number from
  // 0; none for a frame never shown.
  const std::vector<std::optional<ClockTime>>& shown;
  DWORD videoRate;
  DWORD videoScale;
};

// Fills play.sync, or play.syncNote with why there is none.
void measureSync(const SyncInput& input, PlayFacts& play);

}  // namespace probe
