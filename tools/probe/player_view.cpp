/*
 * Applies member pointers to the player the view was made from, so each accessor reads the field
 * as it is at the time of the call. The two Fields structs hold the pointers, one for what every
 * player has and one for what a sound player adds. Without a sound player the sound accessors give
 * 0, and timing leaves its sound values as TimingFacts sets them.
 */
#include "player_view.h"

#include "platform/vcm/instances.h"

namespace probe {
namespace {

// Never made: they only name the players' protected fields.
struct VideoFields : CAviPlayer {
  VideoFields() = delete;
  // Access is checked against the class named here, so it has to be VideoFields. The pointer's
  // type, though, belongs to the class that declares the field, which is why it can be applied to
  // a plain CAviPlayer.
  static constexpr auto kPlaying = &VideoFields::m_bPlaying;
  static constexpr auto kTimerId = &VideoFields::m_nTimerId;
  static constexpr auto kFrames = &VideoFields::m_nFrames;
  static constexpr auto kFramesPerSecond = &VideoFields::m_nFramesPerSecond;
  static constexpr auto kFramePeriod = &VideoFields::m_nFramePeriod;
  static constexpr auto kFrameRect = &VideoFields::m_rcFrame;
  static constexpr auto kVideoInfo = &VideoFields::m_VideoInfo;
  static constexpr auto kDecompressor = &VideoFields::m_hDecompressor;
  static constexpr auto kOutFormat = &VideoFields::m_pOutFormat;
};

struct SoundFields : CAviSoundPlayer {
  SoundFields() = delete;
  static constexpr auto kChunkBytes = &SoundFields::m_nChunkBytes;
  static constexpr auto kFrameLag = &SoundFields::m_nFrameLag;
};

}  // namespace

bool PlayerView::playing() const { return (player_.*VideoFields::kPlaying).load(); }
UINT PlayerView::timerId() const { return (player_.*VideoFields::kTimerId).load(); }
LONG PlayerView::frames() const { return player_.*VideoFields::kFrames; }
RECT PlayerView::frameRect() const { return player_.*VideoFields::kFrameRect; }
// Refers into the player itself, so it must not be kept longer than the player.
const AVISTREAMINFOA& PlayerView::videoInfo() const { return player_.*VideoFields::kVideoInfo; }

std::string PlayerView::decompressorName() const {
  // The name is empty when the handle is not among the open instances.
  const auto instance = platform::vcm::openInstances().find(player_.*VideoFields::kDecompressor);
  return instance ? instance->driver.name() : "";
}

OutputFacts PlayerView::output() const {
  // The output format must already be set; probeFile asks only after ChoosePlayer has returned a
  // player.
  const BITMAPV4HEADER& out = *(player_.*VideoFields::kOutFormat);
  return OutputFacts{out.bV4BitCount,
                     out.bV4V4Compression,
                     {out.bV4RedMask, out.bV4GreenMask, out.bV4BlueMask, out.bV4AlphaMask},
                     out.bV4Width,
                     out.bV4Height,
                     out.bV4SizeImage};
}

UINT PlayerView::chunkBytes() const { return sound_ ? sound_->*SoundFields::kChunkBytes : 0; }
LONG PlayerView::lagFrames() const { return sound_ ? (sound_->*SoundFields::kFrameLag).load() : 0; }

TimingFacts PlayerView::timing(bool started) const {
  TimingFacts timing;
  timing.framePeriodMs = player_.*VideoFields::kFramePeriod;
  timing.framesPerSecond = player_.*VideoFields::kFramesPerSecond;
  if (!sound_) return timing;
  // A chunk of 1470 bytes at 15 frames per second makes a buffer of 22050 bytes.
  timing.chunkBytes = chunkBytes();
  // The buffer holds one chunk for each whole frame per second.
  timing.bufferBytes = std::uint64_t(chunkBytes()) * timing.framesPerSecond;
  if (started) timing.lagFrames = lagFrames();
  return timing;
}

}  // namespace probe
