#include "platform/drivers/codec/ffmpeg/ffmpeg_codec.h"

#include "platform/drivers/codec/ffmpeg/decoder_setup.h"
#include "platform/drivers/codec/ffmpeg/ffmpeg_decompressor.h"

extern "C" {
#include <libavutil/log.h>
}

namespace platform::drivers::codec {
namespace {

class FfmpegCodecDriver final : public vcm::CodecDriver {
 public:
  FfmpegCodecDriver() {
    // The program keeps no log: a broken frame is reported by its result,
    // not by libav's messages on stderr.
    av_log_set_level(AV_LOG_QUIET);
  }

  const char* name() const override { return "ffmpeg"; }

  bool namedBy(DWORD handler) const override {
    const AVCodecID codec = codecForFourcc(handler);
    return codec != AV_CODEC_ID_NONE && avcodec_find_decoder(codec) != nullptr;
  }

  // Opening the decoder is the one sure test that it takes the format's
  // parameters and extra data. Every output layout can be converted to.
  bool canDecompress(const vcm::InputFormat& in, const vcm::OutputFormat*) const override {
    const auto setup = decoderSetupFor(in);
    return setup && openDecoder(*setup, 1) != nullptr;
  }

  std::unique_ptr<vcm::Decompressor> open() const override {
    return std::make_unique<FfmpegDecompressor>();
  }
};

}  // namespace

const vcm::CodecDriver& ffmpegCodecDriver() {
  static const FfmpegCodecDriver driver;
  return driver;
}

}  // namespace platform::drivers::codec
