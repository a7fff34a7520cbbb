/*
 * Callers fill a ring of sample bytes and steer its playback here, while the audio thread mixes
 * from the same voice. Lock copies the asked range into staging and records it; Unlock checks what
 * comes back against that record and copies it into the voice. The mixer's mutex guards both the
 * voice's state and the record. Once the device is lost, calls that pass their earlier checks
 * return DSERR_BUFFERLOST and leave the voice as it was.
 */
#include "platform/dsound/sound_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/fault_injection.h"

namespace platform::dsound {

// Members are set in the order they are declared, so mixer_ already holds the mixer when voice_
// asks it for the device's format; the parameter has been moved from by then and is null.
SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<DeviceActivity> activity,
                         const PcmFormat& format, std::size_t bytes,
                         std::unique_ptr<FormatConverter> converter)
    : mixer_(std::move(mixer)),
      activity_(std::move(activity)),
      voice_(format, bytes, mixer_->deviceFormat(), std::move(converter)),
      staging_(bytes) {
  {
    std::lock_guard lock(mixer_->mutex());
    mixer_->attach(voice_);
  }
  activity_->wake();
}

// The mixer keeps a bare pointer to voice_. Detaching under the lock waits out a render in
// progress, so none can reach the voice once its members are destroyed.
SoundBuffer::~SoundBuffer() {
  std::lock_guard lock(mixer_->mutex());
  mixer_->detach(voice_);
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1,
                          LPVOID* region2, LPDWORD bytes2, DWORD flags) {
  if (region1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
  *region1 = nullptr;
  *bytes1 = 0;
  if (region2) *region2 = nullptr;
  if (bytes2) *bytes2 = 0;
  if (auto fault = faults::due("IDirectSoundBuffer::Lock")) return *fault;
  const std::size_t size = voice_.bytes();
  if (flags != 0 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // A range past the end wraps to the start: with 1000 bytes, offset 900 and 300 asked, the first
  // region is 100 bytes at 900 and the second 200 bytes at 0.
  const std::size_t first = std::min<std::size_t>(bytes, size - offset);
  const Region region{offset, first, bytes - first};
  // A wrapping range is refused, not shortened, when the caller gave no place for its second part.
  if (region.second > 0 && (region2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
  {
    std::lock_guard lock(mixer_->mutex());
    if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
    if (locked_) return DSERR_INVALIDCALL;
    // The regions start out holding what the buffer holds, so that bytes the
    // caller leaves alone keep their sound.
    std::memcpy(staging_.data() + offset, voice_.data() + offset, region.first);
    std::memcpy(staging_.data(), voice_.data(), region.second);
    locked_ = region;
  }
  *region1 = staging_.data() + offset;
  *bytes1 = DWORD(region.first);
  if (region.second > 0) {
    *region2 = staging_.data();
    *bytes2 = DWORD(region.second);
  }
  return DS_OK;
}

HRESULT SoundBuffer::Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) {
  if (auto fault = faults::due("IDirectSoundBuffer::Unlock")) return *fault;
  std::lock_guard lock(mixer_->mutex());
  if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
  if (!locked_) return DSERR_INVALIDCALL;
  return unlockRegion(*locked_, region1, bytes1, region2, bytes2);
}

// Under the mixer's lock. The pointers must be the ones Lock gave, the byte
// counts at most what it gave: those bytes are taken into the buffer.
HRESULT SoundBuffer::unlockRegion(const Region& region, LPVOID region1, DWORD bytes1,
                                  LPVOID region2, DWORD bytes2) {
  BYTE* const first = staging_.data() + region.offset;
  // Without a wrap the second region is null, so Unlock then accepts only a null pointer and zero
  // bytes for it.
  BYTE* const second = region.second > 0 ? staging_.data() : nullptr;
  // A mismatch returns before anything is copied and keeps the record, so the caller can still
  // unlock with the right values.
  if (region1 != first || bytes1 > region.first) return DSERR_INVALIDPARAM;
  if (region2 != second || bytes2 > region.second) return DSERR_INVALIDPARAM;
  std::memcpy(voice_.data() + region.offset, first, bytes1);
  std::memcpy(voice_.data(), staging_.data(), bytes2);
  locked_.reset();
  return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (auto fault = faults::due("IDirectSoundBuffer::Play")) return *fault;
  if (reserved != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING) != 0) return DSERR_INVALIDPARAM;
  {
    std::lock_guard lock(mixer_->mutex());
    if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
    voice_.play((flags & DSBPLAY_LOOPING) != 0);
  }
  // Starting the device waits for SDL's audio lock, which its audio thread
  // holds while it waits for the mixer's: so only once that is let go.
  activity_->wake();
  return DS_OK;
}

HRESULT SoundBuffer::Stop() {
  if (auto fault = faults::due("IDirectSoundBuffer::Stop")) return *fault;
  std::lock_guard lock(mixer_->mutex());
  if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
  voice_.stop();
  return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD offset) {
  if (auto fault = faults::due("IDirectSoundBuffer::SetCurrentPosition")) return *fault;
  // The size is fixed at construction, so it can be read before taking the lock.
  if (offset >= voice_.bytes()) return DSERR_INVALIDPARAM;
  std::lock_guard lock(mixer_->mutex());
  if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
  voice_.setPosition(offset);
  return DS_OK;
}

HRESULT SoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  if (play) *play = 0;
  if (write) *write = 0;
  if (auto fault = faults::due("IDirectSoundBuffer::GetCurrentPosition")) return *fault;
  std::lock_guard lock(mixer_->mutex());
  if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
  // Both positions are read under one lock, so no period is mixed between them.
  if (play) *play = DWORD(voice_.playPosition());
  if (write) *write = DWORD(voice_.writePosition());
  return DS_OK;
}

HRESULT SoundBuffer::GetStatus(LPDWORD status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  *status = 0;
  if (auto fault = faults::due("IDirectSoundBuffer::GetStatus")) return *fault;
  std::lock_guard lock(mixer_->mutex());
  if (mixer_->deviceLost()) return DSERR_BUFFERLOST;
  // Stopping leaves the voice's looping flag as it was, so looping is reported only together with
  // playing.
  if (voice_.playing()) *status = DSBSTATUS_PLAYING | (voice_.looping() ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

}  // namespace platform::dsound
