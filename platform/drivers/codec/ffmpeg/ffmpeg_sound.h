// The `ffmpeg` sound converter: libavcodec's sound decoders, converted by
// libswresample into the requested PCM.
#pragma once

#include "platform/acm/converter_driver.h"

namespace platform::drivers::codec {

const acm::ConverterDriver& ffmpegSoundConverter();

}  // namespace platform::drivers::codec
