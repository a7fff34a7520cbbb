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
  vcm::DecodeResult decompress(std::span<const BYTE> frame, std::span<const RGBQUAD> palette,
                               BYTE* bits) override;
  vcm::DecodeResult drain(BYTE* bits) override;

 private:
  // The frame as a packet, in a buffer kept from frame to frame, with the
  // palette when the decoder needs it.
  bool fillPacket(std::span<const BYTE> frame, std::span<const RGBQUAD> palette);
  // Gives the decoder the palette with the packet unless it has it already.
  bool attachPalette(const PaletteWords& words);
  // Sends the packet and keeps the last picture that comes out of it.
  vcm::DecodeResult decode();
  // The kept picture into the DIB.
  vcm::DecodeResult convertLatest(BYTE* bits);
  // Out of draining, so that the decoder takes packets again.
  void beginAnew();

  std::optional<DecoderSetup> setup_;
  CodecContextPtr decoder_;
  // Whether a picture came out since the decoder was opened. Until one has,
  // every packet carries the palette, and a frame that fails reopens the
  // decoder, so that what it guessed from a broken first frame (such as
  // Cinepak's header layout) does not spoil the frames after it.
  bool pictured_ = false;
  // The decoder was told that the stream ended and gives out what it held
  // back; it takes no packet until it is flushed.
  bool draining_ = false;
  // The palette last given with a packet; a packet carries it again only
  // when it changes.
  PaletteWords givenPalette_{};
  std::optional<DibConverter> converter_;
  BufferPtr input_;
  PacketPtr packet_;
  FramePtr received_;
  FramePtr latest_;
};

}  // namespace platform::drivers::codec
