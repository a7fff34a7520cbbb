// What a main window gives the players, on the test drivers: a headless
// display, a memory sound device and the manual clock; and the Open
// command's choice of player for a file, played on that clock with the
// window's presentation passes, then stopped and deleted.
//
//   hostile::PlaybackRig rig;                       // before anything else
//   const auto outcome = rig.openAndPlay(path, 1s);
//   outcome.summary()                               // "sound and video", "AVI Init failed", ...
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ddraw.h"
#include "dsound.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "platform/gui/display.h"
#include "platform/win32/clock.h"

namespace hostile {

struct RigSettings {
  platform::gui::PixelFormat display;  // 32-bit XRGB unless chosen
  platform::audio::memory::DeviceSettings sound;
};

// The four displays whose pixel formats the players decode into.
const platform::gui::PixelFormat& displayFormat(std::size_t n);  // n taken modulo 4

struct Outcome {
  bool player = false;  // a player was made and played
  bool withSound = false;
  std::string failure;       // no player: the message the user is shown
  std::string soundFailure;  // video only: why the sound-and-video player was not made
  std::string timerError;    // what a tick threw, if one did

  // The outcome in one line: "sound and video", "video only: <why not
  // sound>", or the message shown.
  std::string summary() const;
};

// The messages that the Open command may show.
bool isSystemMessage(const std::string& text);

class PlaybackRig {
 public:
  explicit PlaybackRig(const RigSettings& settings = {});
  ~PlaybackRig();
  PlaybackRig(const PlaybackRig&) = delete;
  PlaybackRig& operator=(const PlaybackRig&) = delete;

  // Opens `path` as the Open command does; a player that came is started,
  // played for `duration` of the manual clock with a presentation pass
  // every 42 ms (natural size and stretched in turn), stopped and deleted.
  Outcome openAndPlay(const std::string& path, std::chrono::milliseconds duration);

  platform::ManualClock& clock() { return *clock_; }

 private:
  struct Devices;
  platform::ScopedManualClock clock_;
  platform::audio::memory::ScopedMemoryAudio audio_;
  std::unique_ptr<Devices> devices_;
};

}  // namespace hostile
