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

// libswresample has no packed 24-bit samples: those are widened to 32 bits
// first.
AVSampleFormat swrSampleFormat(SampleType type) {
  switch (type) {
    case SampleType::u8:
      return AV_SAMPLE_FMT_U8;
    case SampleType::s16:
      return AV_SAMPLE_FMT_S16;
    case SampleType::s24:
    case SampleType::s32:
      return AV_SAMPLE_FMT_S32;
    case SampleType::f32:
      return AV_SAMPLE_FMT_FLT;
  }
  return AV_SAMPLE_FMT_NONE;
}

// The mask's speakers have the same bits in libavutil's layouts.
AVChannelLayout inputLayout(const PcmFormat& from) {
  AVChannelLayout layout{};
  if (from.channelMask == 0 || av_channel_layout_from_mask(&layout, from.channelMask) != 0)
    av_channel_layout_default(&layout, from.channels);
  return layout;
}

bool isDefaultLayout(const AVChannelLayout& layout) {
  AVChannelLayout usual{};
  av_channel_layout_default(&usual, layout.nb_channels);
  return av_channel_layout_compare(&layout, &usual) == 0;
}

// Mono goes to both channels at full level and stereo to mono as the mean
// of the two: libswresample's own mix would lower both by 3 dB. Every other
// layout takes its usual downmix, which keeps every speaker but the LFE.
bool setChannelMix(SwrContext* context, const AVChannelLayout& from, const AVChannelLayout& to) {
  const bool monoStereo = from.nb_channels <= 2 && to.nb_channels <= 2;
  if (from.nb_channels == to.nb_channels || !monoStereo || !isDefaultLayout(from)) return true;
  const double mix[2] = {to.nb_channels == 2 ? 1.0 : 0.5, to.nb_channels == 2 ? 1.0 : 0.5};
  return swr_set_matrix(context, mix, from.nb_channels) == 0;
}

SwrPointer makeContext(const PcmFormat& from, const DeviceFormat& to) {
  AVChannelLayout input = inputLayout(from);
  AVChannelLayout output{};
  av_channel_layout_default(&output, to.channels);
  SwrContext* context = nullptr;
  const int made = swr_alloc_set_opts2(&context, &output, AV_SAMPLE_FMT_S16, int(to.frequency), &input,
                                       swrSampleFormat(from.sampleType), int(from.frequency), 0, nullptr);
  SwrPointer owned(context);
  if (made != 0 || !setChannelMix(context, input, output) || swr_init(context) != 0) return nullptr;
  return owned;
}

class SwrConverter final : public FormatConverter {
 public:
  SwrConverter(SwrPointer context, const PcmFormat& from, const DeviceFormat& to)
      : context_(std::move(context)), from_(from), channels_(to.channels) {}

  bool put(const BYTE* input, std::size_t bytes) override {
    const std::size_t frames = bytes / from_.blockBytes();
    if (from_.sampleType != SampleType::s24) return convert(input, int(frames));
    widen(input, frames * from_.channels);
    return convert(reinterpret_cast<const BYTE*>(widened_.data()), int(frames));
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
  // Three little-endian bytes become the high bytes of a 32-bit sample.
  void widen(const BYTE* input, std::size_t samples) {
    widened_.resize(samples);
    for (std::size_t i = 0; i < samples; ++i, input += 3)
      widened_[i] = std::int32_t(std::uint32_t(input[0]) << 8 | std::uint32_t(input[1]) << 16 |
                                 std::uint32_t(input[2]) << 24);
  }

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
  const PcmFormat from_;
  const std::size_t channels_;
  std::vector<std::int32_t> widened_;  // 24-bit input as 32-bit samples
  std::vector<std::int16_t> made_;     // converted, from taken_ on not yet got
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
