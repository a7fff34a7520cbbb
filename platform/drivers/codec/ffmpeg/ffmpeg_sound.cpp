#include "platform/drivers/codec/ffmpeg/ffmpeg_sound.h"

#include "platform/drivers/codec/ffmpeg/sound_conversion.h"
#include "platform/drivers/codec/ffmpeg/sound_setup.h"

extern "C" {
#include <libavutil/log.h>
}

namespace platform::drivers::codec {
namespace {

constexpr int kMaxChannels = 8;

// What the decoder says once open (AAC's configuration in its extra data),
// else what the format's header says.
acm::PcmFormat decodedFormat(const AVCodecContext& decoder, const SoundDecoderSetup& setup) {
  const int channels = decoder.ch_layout.nb_channels > 0 ? decoder.ch_layout.nb_channels : setup.channels;
  const int frequency = decoder.sample_rate > 0 ? decoder.sample_rate : setup.frequency;
  return {DWORD(frequency), WORD(std::min(channels, kMaxChannels)), 16};
}

class FfmpegSoundConverter final : public acm::ConverterDriver {
 public:
  FfmpegSoundConverter() { av_log_set_level(AV_LOG_QUIET); }

  const char* name() const override { return "ffmpeg"; }

  bool suggest(const acm::SourceFormat& in, const acm::PcmFormat& wanted, acm::PcmFormat& out) const override {
    const auto setup = soundDecoderSetupFor(in);
    if (!setup) return false;
    const CodecContextPtr decoder = openSoundDecoder(*setup);
    if (!decoder) return false;
    out = decodedFormat(*decoder, *setup);
    if (wanted.frequency) out.frequency = wanted.frequency;
    if (wanted.channels) out.channels = wanted.channels;
    if (wanted.bitsPerSample) out.bitsPerSample = wanted.bitsPerSample;
    return out.bitsPerSample == 8 || out.bitsPerSample == 16;
  }

  // Opening the decoder is the one sure test that it takes the format's
  // parameters and extra data; libswresample makes any PCM from its output.
  bool canConvert(const acm::SourceFormat& in, const acm::PcmFormat&) const override {
    const auto setup = soundDecoderSetupFor(in);
    return setup && openSoundDecoder(*setup) != nullptr;
  }

  std::unique_ptr<acm::Conversion> open(const acm::SourceFormat& in, const acm::PcmFormat& out) const override {
    const auto setup = soundDecoderSetupFor(in);
    if (!setup) return nullptr;
    return SoundConversion::open(*setup, out);
  }
};

}  // namespace

const acm::ConverterDriver& ffmpegSoundConverter() {
  static const FfmpegSoundConverter driver;
  return driver;
}

}  // namespace platform::drivers::codec
