// One open decompressor: a libavcodec decoder and the converter into the DIB.
#pragma once

#include <cstdint>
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
  void setFramePeriod(std::int64_t microseconds) override;

 private:
  // The frame as a packet, in a buffer kept from frame to frame, with the
  // palette when the decoder needs it.
  bool fillPacket(std::span<const BYTE> frame, std::span<const RGBQUAD> palette);
  // Gives the decoder the palette with the packet unless it has it already.
  bool attachPalette(const PaletteWords& words);
  // Sends the packet and keeps the last picture that comes out of it.
  vcm::DecodeResult decode();
  // decode() timed, for the first frame after the period was told; when it
  // took more than half the period, the frame decodes again on new frame
  // threads.
  vcm::DecodeResult decodeChoosingThreads(std::span<const BYTE> frame,
                                          std::span<const RGBQUAD> palette);
  // The kept picture into the DIB.
  vcm::DecodeResult convertLatest(BYTE* bits);
  // Out of draining, so that the decoder takes packets again.
  void beginAnew();

  // The stream's frame period, and the threads chosen against it, kept
  // over BEGINs: a player that begins the stream again counts on the
  // pictures held back being as many as before.
  std::int64_t framePeriodMicroseconds_ = 0;
  int threads_ = 1;
  bool threadsChosen_ = true;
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
