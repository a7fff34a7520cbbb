// One open decompressor: a libavcodec decoder and the converter into the DIB.
#pragma once

#include <optional>

#include "platform/drivers/codec/ffmpeg/av_handles.h"
#include "platform/drivers/codec/ffmpeg/decoder_setup.h"
#include "platform/drivers/codec/ffmpeg/dib_converter.h"
#include "platform/vcm/codec_driver.h"

namespace platform::drivers::codec {

class FfmpegDecompressor final : public vcm::Decompressor {
 public:
  bool begin(const vcm::InputFormat& in, const vcm::OutputFormat& out) override;
  void end() override;
  vcm::DecodeResult decompress(std::span<const BYTE> frame, BYTE* bits) override;

 private:
  // The frame as a packet, in a buffer kept from frame to frame.
  bool fillPacket(std::span<const BYTE> frame);
  // Sends the packet and keeps the last picture that comes out of it.
  vcm::DecodeResult decode();

  CodecContextPtr decoder_;
  std::optional<DibConverter> converter_;
  std::optional<std::vector<std::uint8_t>> palette_;  // until a picture used it
  BufferPtr input_;
  PacketPtr packet_;
  FramePtr received_;
  FramePtr latest_;
};

}  // namespace platform::drivers::codec
