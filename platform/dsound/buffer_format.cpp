#include "platform/dsound/buffer_format.h"

namespace platform::dsound {
namespace {

constexpr DWORD kMinFrequency = 100;
constexpr DWORD kMaxFrequency = 192000;

bool consistentPcm(const WAVEFORMATEX& wave) {
  if (wave.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (wave.nChannels < 1 || wave.nChannels > 2) return false;
  if (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16) return false;
  if (wave.nSamplesPerSec < kMinFrequency || wave.nSamplesPerSec > kMaxFrequency) return false;
  const DWORD block = DWORD(wave.nChannels) * wave.wBitsPerSample / 8;
  return wave.nBlockAlign == block && wave.nAvgBytesPerSec == wave.nSamplesPerSec * block;
}

}  // namespace

HRESULT checkBufferDescription(const DSBUFFERDESC& description, PcmFormat& format) {
  if (description.dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
  if (description.dwFlags != 0 || description.dwReserved != 0) return DSERR_INVALIDPARAM;
  if (description.lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
  const WAVEFORMATEX& wave = *description.lpwfxFormat;
  if (!consistentPcm(wave)) return DSERR_BADFORMAT;
  // Any size, whole blocks or not: the mixer plays the buffer as a ring of
  // bytes, so that a buffer sized in bytes per video frame sounds unbroken.
  const std::size_t bytes = description.dwBufferBytes;
  if (bytes < kMinBufferBytes || bytes > kMaxBufferBytes) return DSERR_INVALIDPARAM;
  format = PcmFormat{wave.nSamplesPerSec, wave.nChannels, wave.wBitsPerSample};
  return DS_OK;
}

}  // namespace platform::dsound
