/*
 * Turns the setup that PlayerView copied from the player into the probe's own fact records.
 */
#include "player_view.h"

#include "vcm.h"

namespace probe {

std::string PlayerView::decompressorName() const {
  ICINFO info{};
  if (ICGetInfo(setup_.hDecompressor, &info, sizeof info) == 0) return "";
  std::string name;
  // The name comes in wide characters and each is cut to one char, so ASCII names pass through
  // unchanged.
  for (const WCHAR* c = info.szName; *c != 0; ++c) name += char(*c);
  return name;
}

OutputFacts PlayerView::output() const {
  const BITMAPV4HEADER& out = setup_.outFormat;
  return OutputFacts{out.bV4BitCount,
                     out.bV4V4Compression,
                     {out.bV4RedMask, out.bV4GreenMask, out.bV4BlueMask, out.bV4AlphaMask},
                     out.bV4Width,
                     out.bV4Height,
                     out.bV4SizeImage};
}

TimingFacts PlayerView::timing() const {
  TimingFacts timing;
  timing.framePeriodMs = setup_.nFramePeriod;
  timing.framesPerSecond = setup_.nFramesPerSecond;
  // Without sound the remaining fields keep their defaults.
  if (!hasSound()) return timing;
  timing.chunkBytes = setup_.nChunkBytes;
  // Widened before multiplying, so that the product is not cut to 32 bits.
  timing.bufferBytes = std::uint64_t(setup_.nChunkBytes) * setup_.nSoundSlots;
  timing.lagFrames = setup_.nFrameLag;
  return timing;
}

}  // namespace probe
