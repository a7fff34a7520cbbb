// One open sound conversion: a libavcodec decoder, the framing that cuts
// the source into its packets, and libswresample into the destination PCM.
#pragma once

#include <memory>
#include <vector>

#include "platform/acm/converter_driver.h"
#include "platform/drivers/codec/ffmpeg/av_handles.h"
#include "platform/drivers/codec/ffmpeg/sound_setup.h"

namespace platform::drivers::codec {

class SoundConversion final : public acm::Conversion {
 public:
  // Null when the decoder does not open.
  static std::unique_ptr<SoundConversion> open(const SoundDecoderSetup& setup, const acm::PcmFormat& out);

  acm::ConvertResult convert(std::span<const BYTE> source, std::span<BYTE> destination, bool start,
                             bool end) override;
  std::size_t destinationBytesFor(std::size_t sourceBytes) const override;
  std::size_t sourceBytesFor(std::size_t destinationBytes) const override;

 private:
  // Where a call's output goes: the destination, then what does not fit
  // into pending_, given out first by the next call.
  struct Output {
    std::span<BYTE> destination;
    std::size_t used = 0;
    std::size_t room() const { return destination.size() - used; }
  };

  SoundConversion(const SoundDecoderSetup& setup, CodecContextPtr decoder, const acm::PcmFormat& out);
  void restart();
  std::size_t packetBytes() const;
  std::size_t packetBound() const;
  // Cuts the next packet from `source` into packet_; the bytes it took.
  // No packet (packet_ empty) when the source holds no whole one yet.
  std::size_t nextPacket(std::span<const BYTE> source, bool end);
  bool decode(const AVPacket* packet, Output& out);
  bool drain(Output& out);
  bool emit(const AVFrame& frame, Output& out);
  bool resamplerFor(const AVFrame& frame);
  std::size_t wholeBlocks(std::size_t bytes) const;
  void put(const BYTE* bytes, std::size_t size, Output& out);
  void givePending(Output& out);

  const SoundDecoderSetup setup_;
  const acm::PcmFormat out_;
  CodecContextPtr decoder_;
  ParserPtr parser_;  // Framing::parsed only
  PacketPtr packet_;
  FramePtr frame_;
  SwrPtr resampler_;
  // What resampler_ takes: a decoder may change it from frame to frame.
  struct FrameShape {
    int format = AV_SAMPLE_FMT_NONE;
    int frequency = 0;
    int channels = 0;
    std::uint64_t mask = 0;  // of a layout in the native order; 0 otherwise
    bool operator==(const FrameShape&) const = default;
  };
  static FrameShape shapeOf(const AVFrame& frame);
  FrameShape resamplerShape_;
  bool parserFlushed_ = false;
  std::vector<BYTE> converted_;  // one frame's output, reused
  std::vector<BYTE> pending_;    // output that did not fit, from pendingFrom_ on
  std::size_t pendingFrom_ = 0;
};

}  // namespace platform::drivers::codec
