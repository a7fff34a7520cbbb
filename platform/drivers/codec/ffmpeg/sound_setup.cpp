#include "platform/drivers/codec/ffmpeg/sound_setup.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace platform::drivers::codec {
namespace {

// Raw AAC (its configuration in the extra data) has no frame headers to
// parse: the AVI chunk is the packet. ADTS AAC, MPEG audio and AC-3 carry
// headers that the parser finds in any byte stream.
Framing framingOf(AVCodecID codec, bool hasExtraData, int blockAlign) {
  if (codec == AV_CODEC_ID_AAC && hasExtraData) return Framing::whole;
  void* opaque = nullptr;
  while (const AVCodecParser* parser = av_parser_iterate(&opaque))
    for (int id : parser->codec_ids)
      if (id == codec) return Framing::parsed;
  return blockAlign > 0 ? Framing::blocks : Framing::whole;
}

}  // namespace

std::optional<SoundDecoderSetup> soundDecoderSetupFor(const acm::SourceFormat& in) {
  if (in.tag == WAVE_FORMAT_PCM || in.tag == WAVE_FORMAT_IEEE_FLOAT) return std::nullopt;
  SoundDecoderSetup setup;
  setup.codec = codecForWaveTag(in.tag);
  if (setup.codec == AV_CODEC_ID_NONE || avcodec_find_decoder(setup.codec) == nullptr)
    return std::nullopt;
  setup.tag = in.tag;
  setup.channels = in.channels;
  setup.channelMask = in.channelMask;
  setup.frequency = int(in.frequency);
  setup.blockAlign = in.blockAlign;
  setup.bitsPerCodedSample = in.bitsPerSample;
  setup.bitRate = std::int64_t(in.bytesPerSecond) * 8;
  setup.extraData.assign(in.extraData.begin(), in.extraData.end());
  setup.framing = framingOf(setup.codec, !setup.extraData.empty(), in.blockAlign);
  return setup;
}

CodecContextPtr openSoundDecoder(const SoundDecoderSetup& setup) {
  const AVCodec* decoder = avcodec_find_decoder(setup.codec);
  if (decoder == nullptr) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) return nullptr;
  context->codec_tag = setup.tag;
  context->sample_rate = setup.frequency;
  if (setup.channelMask == 0 ||
      av_channel_layout_from_mask(&context->ch_layout, setup.channelMask) != 0 ||
      context->ch_layout.nb_channels != setup.channels)
    av_channel_layout_default(&context->ch_layout, setup.channels);
  context->block_align = setup.blockAlign;
  context->bits_per_coded_sample = setup.bitsPerCodedSample;
  context->bit_rate = setup.bitRate;
  // One thread: a sound frame decodes in microseconds.
  context->thread_count = 1;
  if (!giveExtraData(*context, setup.extraData)) return nullptr;
  if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;
  return context;
}

}  // namespace platform::drivers::codec
