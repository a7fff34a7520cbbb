// What a player says of itself, in the probe's terms: its setup, its phase
// and its counts, through the view that the players offer to tools.
#pragma once

#include <string>

#include "AviPlayer.h"
#include "facts.h"

namespace probe {

class PlayerView {
 public:
  explicit PlayerView(const CAviPlayer& player) : player_(player), setup_(player.Setup()) {}

  bool hasSound() const { return setup_.bSound; }
  const char* className() const { return hasSound() ? "CAviSoundPlayer" : "CAviPlayer"; }

  PlayerPhase phase() const { return player_.Phase(); }
  bool playing() const { return phase() == PlayerPhase::Playing; }
  // Passes played to their end.
  DWORD passes() const { return player_.Counts().nPasses; }
  LONG frames() const { return setup_.nFrames; }
  RECT frameRect() const { return setup_.rcFrame; }
  const AVISTREAMINFOA& videoInfo() const { return setup_.videoInfo; }
  std::string decompressorName() const;
  OutputFacts output() const;
  TimingFacts timing() const;
  // The sound player's: bytes of one slot of its buffer.
  UINT chunkBytes() const { return setup_.nChunkBytes; }
  LONG lagFrames() const { return setup_.nFrameLag; }
  const WAVEFORMATEX& soundFormat() const { return setup_.soundFormat; }
  bool soundDecoded() const { return setup_.bSoundDecoded; }

 private:
  const CAviPlayer& player_;
  const PlayerSetup setup_;
};

}  // namespace probe
