#include "platform/drivers/codec/ffmpeg/decoder_setup.h"

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/mem.h>
}

namespace platform::drivers::codec {
namespace {

using Masks = std::array<DWORD, 3>;

// Raw DIB rows are bottom-up unless the height was negative; libavcodec's
// raw decoder learns that from this marker at the end of its extra data.
constexpr char kBottomUpMarker[] = "BottomUp";

// The raw layout of a BI_BITFIELDS DIB, or of a 32-bit DIB whose fourth
// byte is padding rather than alpha. NONE: the bit count says it, or (for
// masks libavcodec has no layout for) nothing reads it.
std::optional<AVPixelFormat> rawLayout(const vcm::InputFormat& in) {
  if (in.compression == BI_RGB) {
    if (in.bitCount == 32) return AV_PIX_FMT_BGR0;
    return AV_PIX_FMT_NONE;
  }
  if (in.bitCount == 16 && in.masks == Masks{0xF800, 0x07E0, 0x001F}) return AV_PIX_FMT_RGB565LE;
  if (in.bitCount == 16 && in.masks == Masks{0x7C00, 0x03E0, 0x001F}) return AV_PIX_FMT_RGB555LE;
  if (in.bitCount == 24 && in.masks == Masks{0xFF0000, 0x00FF00, 0x0000FF}) return AV_PIX_FMT_BGR24;
  if (in.bitCount == 32 && in.masks == Masks{0xFF0000, 0x00FF00, 0x0000FF}) return AV_PIX_FMT_BGR0;
  return std::nullopt;
}

}  // namespace

PaletteWords paletteWords(std::span<const RGBQUAD> table) {
  PaletteWords words{};
  for (std::size_t i = 0; i < table.size() && i < words.size(); ++i)
    words[i] = 0xFF000000u | std::uint32_t(table[i].rgbRed) << 16 |
               std::uint32_t(table[i].rgbGreen) << 8 | table[i].rgbBlue;
  return words;
}

std::optional<DecoderSetup> decoderSetupFor(const vcm::InputFormat& in) {
  DecoderSetup setup;
  setup.codec = codecForFourcc(in.compression);
  if (setup.codec == AV_CODEC_ID_NONE || avcodec_find_decoder(setup.codec) == nullptr)
    return std::nullopt;
  setup.codecTag = in.compression;
  setup.bitCount = in.bitCount;
  setup.width = in.width;
  setup.height = in.height;
  setup.extraData.assign(in.extraData.begin(), in.extraData.end());

  if (in.compression == BI_RGB || in.compression == BI_BITFIELDS) {
    const auto layout = rawLayout(in);
    if (!layout) return std::nullopt;
    setup.pixelFormat = *layout;
    // With tag 0 the raw decoder keeps the layout given and flips only on
    // the marker; other tags choose a layout and an order of their own.
    setup.codecTag = 0;
    if (!in.topDown)
      setup.extraData.insert(setup.extraData.end(), std::begin(kBottomUpMarker),
                             std::end(kBottomUpMarker));
  }
  return setup;
}

CodecContextPtr openDecoder(const DecoderSetup& setup, int threads) {
  const AVCodec* decoder = avcodec_find_decoder(setup.codec);
  if (decoder == nullptr) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) return nullptr;
  context->codec_tag = setup.codecTag;
  context->bits_per_coded_sample = setup.bitCount;
  context->width = setup.width;
  context->height = setup.height;
  context->pix_fmt = setup.pixelFormat;
  // A corrupt header must not make the decoder allocate pictures much
  // larger than the stream's. Decoders check this against their padded
  // buffers, which for small pictures are several times the picture.
  context->max_pixels = 4 * std::int64_t(setup.width) * setup.height + (1 << 20);
  // One thread unless the stream is heavy. Frame threads hold back a
  // picture per thread beyond the first; slice threads (one a core) gain
  // nothing on streams of one slice a picture, such as x264 and the MPEG-4
  // encoders write, and cost a thread each and its memory. The decoder's
  // low-delay flag is not set: it makes streams with B-frames come out in
  // decoding order, where without it they come out in display order, as
  // many frames late as the stream reorders (one for MPEG-4, two for x264's
  // pyramids), the last ones at the drain.
  context->thread_count = threads;
  context->thread_type = FF_THREAD_FRAME;
  if (!giveExtraData(*context, setup.extraData)) return nullptr;
  if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;
  return context;
}

int frameThreadsAvailable() { return std::min(av_cpu_count(), kMostFrameThreads); }

}  // namespace platform::drivers::codec
