/*
 * Holds the fixed table of decompressor drivers that ICLocate goes through, with FFmpeg's as its
 * one entry.
 */
#include "platform/vcm/installed.h"

#include "platform/drivers/codec/ffmpeg/ffmpeg_codec.h"

namespace platform::vcm {

std::span<const CodecDriver* const> installedDecompressors() {
  static const CodecDriver* const drivers[] = {
      &drivers::codec::ffmpegCodecDriver(),
  };
  return drivers;
}

}  // namespace platform::vcm
