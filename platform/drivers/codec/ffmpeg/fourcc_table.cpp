#include "platform/drivers/codec/ffmpeg/decoder_setup.h"

namespace platform::drivers::codec {
namespace {

struct FourccCodec {
  unsigned fourcc;
  AVCodecID codec;
};

// In the table's order, which decides where two entries share a fourcc.
constexpr FourccCodec kRiffVideoCodecs[] = {
#include "riff_video_tags.inc"
};

// ASCII letters alone, whatever the locale.
unsigned upperCase(unsigned fourcc) {
  unsigned upper = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned byte = (fourcc >> shift) & 0xFF;
    upper |= (byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte) << shift;
  }
  return upper;
}

}  // namespace

// The exact fourcc first, then one that differs in case alone.
AVCodecID codecForFourcc(unsigned fourcc) {
  for (const FourccCodec& entry : kRiffVideoCodecs)
    if (entry.fourcc == fourcc) return entry.codec;
  for (const FourccCodec& entry : kRiffVideoCodecs)
    if (upperCase(entry.fourcc) == upperCase(fourcc)) return entry.codec;
  return AV_CODEC_ID_NONE;
}

}  // namespace platform::drivers::codec
