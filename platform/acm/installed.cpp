/*
 * Keeps one static table of converter pointers, so the span returned stays valid between calls.
 */
#include "platform/acm/installed.h"

#include "platform/drivers/codec/ffmpeg/ffmpeg_sound.h"

namespace platform::acm {

std::span<const ConverterDriver* const> installedConverters() {
  static const ConverterDriver* const drivers[] = {
      &drivers::codec::ffmpegSoundConverter(),
  };
  return drivers;
}

}  // namespace platform::acm
