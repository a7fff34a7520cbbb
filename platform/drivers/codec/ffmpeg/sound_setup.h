// How a sound stream's format is told to a libavcodec decoder, and how its
// bytes are cut into the packets the decoder takes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/acm/converter_driver.h"
#include "platform/drivers/codec/ffmpeg/av_handles.h"

namespace platform::drivers::codec {

enum class Framing {
  parsed,  // libavcodec's parser finds the frames in the byte stream (MP3, AC-3, ADTS AAC)
  blocks,  // packets of whole nBlockAlign blocks (ADPCM, µ-law, A-law)
  whole,   // each call's source is one packet, as an AVI chunk is (AAC with its extra data)
};

struct SoundDecoderSetup {
  AVCodecID codec = AV_CODEC_ID_NONE;
  unsigned tag = 0;
  int channels = 0;
  std::uint64_t channelMask = 0;  // 0: the usual layout for the count
  int frequency = 0;
  int blockAlign = 0;
  int bitsPerCodedSample = 0;
  std::int64_t bitRate = 0;
  std::vector<std::uint8_t> extraData;
  Framing framing = Framing::whole;
};

// Null when no libavcodec decoder reads the format, or it is PCM, which the
// sound buffer plays as it is.
std::optional<SoundDecoderSetup> soundDecoderSetupFor(const acm::SourceFormat& in);

// The codec that a sound format tag names in the RIFF sound table of the
// libavformat the build found.
AVCodecID codecForWaveTag(unsigned tag);

// Null when the decoder refuses the setup.
CodecContextPtr openSoundDecoder(const SoundDecoderSetup& setup);

}  // namespace platform::drivers::codec
