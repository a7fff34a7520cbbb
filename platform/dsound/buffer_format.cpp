#include "platform/dsound/buffer_format.h"

#include <bit>
#include <cstring>
#include <optional>

namespace platform::dsound {
namespace {

constexpr DWORD kMinFrequency = 100;
constexpr DWORD kMaxFrequency = 192000;
// The speakers that a channel mask may name: front left up to top back right.
constexpr DWORD kKnownSpeakers = 0x3FFFF;

std::optional<SampleType> integerType(WORD bits) {
  switch (bits) {
    case 8:
      return SampleType::u8;
    case 16:
      return SampleType::s16;
    case 24:
      return SampleType::s24;
    case 32:
      return SampleType::s32;
    default:
      return std::nullopt;
  }
}

std::optional<SampleType> floatType(WORD bits) {
  return bits == 32 ? std::optional(SampleType::f32) : std::nullopt;
}

// The sample type and speakers of an extensible format. Valid bits below the
// container's width are its high bits, so the samples read as the container.
std::optional<PcmFormat> readExtensible(const WAVEFORMATEX& wave) {
  if (wave.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return std::nullopt;
  WAVEFORMATEXTENSIBLE extensible;
  std::memcpy(&extensible, &wave, sizeof extensible);
  const WORD valid = extensible.Samples.wValidBitsPerSample;
  if (valid > wave.wBitsPerSample) return std::nullopt;
  const DWORD mask = extensible.dwChannelMask;
  if ((mask & ~kKnownSpeakers) != 0) return std::nullopt;
  if (mask != 0 && std::popcount(mask) != wave.nChannels) return std::nullopt;
  std::optional<SampleType> type;
  if (extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) type = integerType(wave.wBitsPerSample);
  if (extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) type = floatType(wave.wBitsPerSample);
  if (!type) return std::nullopt;
  return PcmFormat{wave.nSamplesPerSec, wave.nChannels, *type, mask};
}

std::optional<PcmFormat> readTag(const WAVEFORMATEX& wave) {
  std::optional<SampleType> type;
  switch (wave.wFormatTag) {
    case WAVE_FORMAT_PCM:
      type = integerType(wave.wBitsPerSample);
      break;
    case WAVE_FORMAT_IEEE_FLOAT:
      type = floatType(wave.wBitsPerSample);
      break;
    case WAVE_FORMAT_EXTENSIBLE:
      return readExtensible(wave);
    default:
      break;
  }
  if (!type) return std::nullopt;
  return PcmFormat{wave.nSamplesPerSec, wave.nChannels, *type};
}

std::optional<PcmFormat> readPcm(const WAVEFORMATEX& wave) {
  if (wave.nChannels < 1 || wave.nChannels > kMaxChannels) return std::nullopt;
  if (wave.nSamplesPerSec < kMinFrequency || wave.nSamplesPerSec > kMaxFrequency) return std::nullopt;
  const auto format = readTag(wave);
  if (!format) return std::nullopt;
  const DWORD block = DWORD(format->blockBytes());
  if (wave.nBlockAlign != block || wave.nAvgBytesPerSec != wave.nSamplesPerSec * block)
    return std::nullopt;
  return format;
}

}  // namespace

HRESULT checkBufferDescription(const DSBUFFERDESC& description, PcmFormat& format) {
  if (description.dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
  if (description.dwFlags != 0 || description.dwReserved != 0) return DSERR_INVALIDPARAM;
  if (description.lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
  const auto pcm = readPcm(*description.lpwfxFormat);
  if (!pcm) return DSERR_BADFORMAT;
  // Any size, whole blocks or not: the mixer plays the buffer as a ring of
  // bytes, so that a buffer sized in bytes per video frame sounds unbroken.
  const std::size_t bytes = description.dwBufferBytes;
  if (bytes < kMinBufferBytes || bytes > kMaxBufferBytes) return DSERR_INVALIDPARAM;
  format = *pcm;
  return DS_OK;
}

}  // namespace platform::dsound
