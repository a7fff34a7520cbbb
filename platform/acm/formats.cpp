/*
 * Turns callers' WAVEFORMATEX blocks into the formats the converters work with, and a PcmFormat
 * back into a block. Both readers pass the block through plausible and give an empty optional for
 * what they refuse, which acm.cpp reports as ACMERR_NOTPOSSIBLE. Nothing is kept between calls.
 */
#include "platform/acm/formats.h"

#include <cstring>

namespace platform::acm {
namespace {

constexpr std::size_t kExtensibleExtra = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

// A sub-format made from a format tag, or none.
std::optional<WORD> tagOfSubFormat(const GUID& subFormat) {
  // Checked before the cast, which would cut 0x10001 to tag 1.
  if (subFormat.Data1 > 0xFFFF) return std::nullopt;
  const WORD tag = WORD(subFormat.Data1);
  // Rebuilding the GUID from the tag compares its other fields as well.
  if (!(subFormat == WaveSubFormat(tag))) return std::nullopt;
  return tag;
}

bool plausible(const WAVEFORMATEX& format) {
  return format.nChannels >= 1 && format.nChannels <= kMaxChannels &&
         format.nSamplesPerSec >= kMinFrequency && format.nSamplesPerSec <= kMaxFrequency;
}

}  // namespace

std::optional<SourceFormat> readSourceFormat(const WAVEFORMATEX* format) {
  if (format == nullptr || !plausible(*format)) return std::nullopt;
  SourceFormat source;
  source.tag = format->wFormatTag;
  source.channels = format->nChannels;
  source.frequency = format->nSamplesPerSec;
  source.bytesPerSecond = format->nAvgBytesPerSec;
  source.blockAlign = format->nBlockAlign;
  source.bitsPerSample = format->wBitsPerSample;
  // A PCM format may be the 16-byte one, whose cbSize is not there to read.
  if (format->wFormatTag == WAVE_FORMAT_PCM) return source;
  if (format->cbSize > kMaxFormatBytes) return std::nullopt;
  const auto* extra = reinterpret_cast<const BYTE*>(format) + sizeof(WAVEFORMATEX);
  source.extraData = {extra, format->cbSize};
  if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return source;
  // The copy below reads the full 40 bytes, so at least 40 - 18 = 22 must follow the WAVEFORMATEX.
  if (format->cbSize < kExtensibleExtra) return std::nullopt;
  WAVEFORMATEXTENSIBLE extensible;
  std::memcpy(&extensible, format, sizeof extensible);
  const auto tag = tagOfSubFormat(extensible.SubFormat);
  if (!tag) return std::nullopt;
  source.tag = *tag;
  source.channelMask = extensible.dwChannelMask;
  // Skips the extensible part: a cbSize of 30 leaves 30 - 22 = 8 bytes of codec data.
  source.extraData = source.extraData.subspan(kExtensibleExtra);
  return source;
}

std::optional<PcmFormat> readPcmFormat(const WAVEFORMATEX* format) {
  if (format == nullptr || format->wFormatTag != WAVE_FORMAT_PCM || !plausible(*format))
    return std::nullopt;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return std::nullopt;
  const PcmFormat pcm{format->nSamplesPerSec, format->nChannels, format->wBitsPerSample};
  // 44100 Hz, 2 channels and 16 bits need a block of 4 and a byte rate of 176400.
  if (format->nBlockAlign != pcm.blockBytes() ||
      format->nAvgBytesPerSec != pcm.frequency * pcm.blockBytes())
    return std::nullopt;
  return pcm;
}

WAVEFORMATEX waveFormatOf(const PcmFormat& pcm) {
  const WORD block = WORD(pcm.blockBytes());
  return WAVEFORMATEX{WAVE_FORMAT_PCM, pcm.channels, pcm.frequency, pcm.frequency * block, block,
                      pcm.bitsPerSample, 0};
}

}  // namespace platform::acm
