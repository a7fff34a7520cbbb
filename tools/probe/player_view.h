// The players' protected state, read from outside as a derived player sees
// it: member pointers formed in classes derived from the players, which C++
// allows for protected members, applied to the player object itself. Nothing
// is added to the players and no object is cast to a class it is not.
#pragma once

#include <string>

#include "AviSoundPlayer.h"
#include "facts.h"

namespace probe {

class PlayerView {
 public:
  explicit PlayerView(const CAviPlayer& player)
      : player_(player), sound_(dynamic_cast<const CAviSoundPlayer*>(&player)) {}

  bool hasSound() const { return sound_ != nullptr; }
  const char* className() const { return sound_ ? "CAviSoundPlayer" : "CAviPlayer"; }

  bool playing() const;
  UINT timerId() const;
  LONG frames() const;
  RECT frameRect() const;
  const AVISTREAMINFOA& videoInfo() const;
  std::string decompressorName() const;
  OutputFacts output() const;
  // The lag is set by Start: none before it.
  TimingFacts timing(bool started) const;
  // The sound player's: bytes of one slot of its buffer.
  UINT chunkBytes() const;
  LONG lagFrames() const;

 private:
  const CAviPlayer& player_;
  const CAviSoundPlayer* sound_;
};

}  // namespace probe
