#include "platform/drivers/codec/ffmpeg/sound_setup.h"

namespace platform::drivers::codec {
namespace {

struct TagCodec {
  unsigned tag;
  AVCodecID codec;
};

// In the table's order: the first entry of a tag is the one libavformat reads.
constexpr TagCodec kRiffAudioCodecs[] = {
#include "riff_audio_tags.inc"
};

}  // namespace

AVCodecID codecForWaveTag(unsigned tag) {
  for (const TagCodec& entry : kRiffAudioCodecs)
    if (entry.tag == tag) return entry.codec;
  return AV_CODEC_ID_NONE;
}

}  // namespace platform::drivers::codec
