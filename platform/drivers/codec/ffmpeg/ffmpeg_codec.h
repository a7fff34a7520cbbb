// The `ffmpeg` decompressor: libavcodec's decoders, converted by libswscale
// into the requested DIB.
#pragma once

#include "platform/vcm/codec_driver.h"

namespace platform::drivers::codec {

const vcm::CodecDriver& ffmpegCodecDriver();

}  // namespace platform::drivers::codec
