// Sample-format, channel and rate conversion through libswresample, which
// needs no audio device: every driver's buffers convert through it. Its
// resampler keeps the rates' exact ratio over any length of sound, so a
// converted buffer plays a second of its sound in a second of the device.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dsound/audio_driver.h"

namespace platform::dsound {
namespace {

struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrPointer = std::unique_ptr<SwrContext, SwrFree>;

// Mono goes to both channels at full level and stereo to mono as the mean
// of the two: libswresample's own mix would lower both by 3 dB.
bool setChannelMix(SwrContext* context, int from, int to) {
  if (from == to) return true;
  const double mix[2] = {to == 2 ? 1.0 : 0.5, to == 2 ? 1.0 : 0.5};
  return swr_set_matrix(context, mix, from) == 0;
}

SwrPointer makeContext(const PcmFormat& from, const DeviceFormat& to) {
  AVChannelLayout input{};
  AVChannelLayout output{};
  av_channel_layout_default(&input, from.channels);
  av_channel_layout_default(&output, to.channels);
  SwrContext* context = nullptr;
  const AVSampleFormat inputFormat = from.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  const int made = swr_alloc_set_opts2(&context, &output, AV_SAMPLE_FMT_S16, int(to.frequency), &input,
                                       inputFormat, int(from.frequency), 0, nullptr);
  SwrPointer owned(context);
  if (made != 0 || !setChannelMix(context, from.channels, to.channels) || swr_init(context) != 0) return nullptr;
  return owned;
}

class SwrConverter final : public FormatConverter {
 public:
  SwrConverter(SwrPointer context, const PcmFormat& from, const DeviceFormat& to)
      : context_(std::move(context)), inputBlock_(from.blockBytes()), channels_(to.channels) {}

  bool put(const BYTE* input, std::size_t bytes) override {
    return convert(input, int(bytes / inputBlock_));
  }
  std::size_t availableBytes() const override { return (made_.size() - taken_) * sizeof(std::int16_t); }
  std::size_t get(std::int16_t* out, std::size_t bytes) override {
    const std::size_t samples = std::min(bytes, availableBytes()) / sizeof(std::int16_t);
    std::copy_n(made_.begin() + std::ptrdiff_t(taken_), samples, out);
    taken_ += samples;
    if (taken_ == made_.size()) made_.clear(), taken_ = 0;
    return samples * sizeof(std::int16_t);
  }
  // The frames the resampler still holds for its filter come out.
  void flush() override { convert(nullptr, 0); }
  void clear() override {
    made_.clear();
    taken_ = 0;
    swr_close(context_.get());
    swr_init(context_.get());
  }

 private:
  bool convert(const BYTE* input, int frames) {
    const int room = swr_get_out_samples(context_.get(), frames);
    if (room < 0) return false;
    const std::size_t at = made_.size();
    made_.resize(at + std::size_t(room) * channels_);
    auto* out = reinterpret_cast<std::uint8_t*>(made_.data() + at);
    const std::uint8_t* in = input;
    const int got = swr_convert(context_.get(), &out, room, input ? &in : nullptr, frames);
    made_.resize(at + std::size_t(std::max(got, 0)) * channels_);
    return got >= 0;
  }

  SwrPointer context_;
  const std::size_t inputBlock_;
  const std::size_t channels_;
  std::vector<std::int16_t> made_;  // converted, from taken_ on not yet got
  std::size_t taken_ = 0;
};

std::unique_ptr<FormatConverter> makeSwrConverter(const PcmFormat& from, const DeviceFormat& to) {
  SwrPointer context = makeContext(from, to);
  if (!context) return nullptr;
  return std::make_unique<SwrConverter>(std::move(context), from, to);
}

}  // namespace

const FormatConversion swresampleFormatConversion{&makeSwrConverter};

}  // namespace platform::dsound
