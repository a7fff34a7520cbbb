// How a stream's format is told to a libavcodec decoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/drivers/codec/ffmpeg/av_handles.h"
#include "platform/vcm/codec_driver.h"

namespace platform::drivers::codec {

struct DecoderSetup {
  AVCodecID codec = AV_CODEC_ID_NONE;
  unsigned codecTag = 0;
  int bitCount = 0;
  int width = 0;
  int height = 0;
  // Set where the bit count alone does not name the raw layout.
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  std::vector<std::uint8_t> extraData;
};

// A colour table as libavcodec's palette side data: native 0xAARRGGBB
// words, entries past the table black.
using PaletteWords = std::array<std::uint32_t, AVPALETTE_COUNT>;
PaletteWords paletteWords(std::span<const RGBQUAD> table);

// Null when no libavcodec decoder reads the format.
std::optional<DecoderSetup> decoderSetupFor(const vcm::InputFormat& in);

// The codec that a fourcc names in the RIFF video table of the libavformat
// the build found (either case).
AVCodecID codecForFourcc(unsigned fourcc);

// An opened decoder. On one thread it decodes on the caller's thread, so
// that one frame in gives its picture out at once (a frame or two late
// where the stream has B-frames); on more it decodes that many frames at
// once and gives each picture threads - 1 frames later still.
// Null when the decoder refuses the setup.
CodecContextPtr openDecoder(const DecoderSetup& setup, int threads);

// Frame threads are worth their delay up to here.
constexpr int kMostFrameThreads = 8;
// The cores this process may run on, at most kMostFrameThreads.
int frameThreadsAvailable();

}  // namespace platform::drivers::codec
