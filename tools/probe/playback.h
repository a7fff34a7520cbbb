// A started player run tick by tick on the manual clock, one millisecond at
// a time, for one pass through the file: from Start up to the tick at which
// the player begins the file again (the sound player's restart at the end,
// the video player's wrap to frame 0). That tick's work belongs to the next
// pass and is left out. The window's presentation passes come as they do
// in the program: a pair every 42 ms, each pass copying the picture out.
#pragma once

#include <optional>
#include <vector>

#include "AviPlayer.h"
#include "facts.h"
#include "picture.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "platform/win32/clock.h"

namespace probe {

struct PlaybackRequest {
  bool wholePass = false;           // else only as far as pictureFrame
  std::optional<LONG> pictureFrame;  // take the picture after this frame
};

struct PlaybackResult {
  PlayFacts play;
  // When each frame's picture was put in the window by a pair of the
  // window's passes, by frame number from 0; none for a frame whose picture
  // a later one replaced before a pair came.
  std::vector<std::optional<platform::ClockTime>> shown;
  // What reached the output during the pass.
  platform::audio::memory::Recording recording;
  std::optional<Picture> picture;
  LONG pictureShownFrame = 0;  // the frame whose decoding came last before it
};

PlaybackResult runPlayback(CAviPlayer& player, platform::ManualClock& clock,
                           IDirectDraw* directDraw, const PlaybackRequest& request);

}  // namespace probe
