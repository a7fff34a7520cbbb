// IDirectSoundBuffer: a secondary buffer that the mixer plays.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dsound.h"
#include "platform/dsound/device_activity.h"
#include "platform/dsound/mixer.h"
#include "platform/dsound/voice.h"
#include "platform/win32/ref_counted.h"

namespace platform::dsound {

class SoundBuffer final : public RefCounted<IDirectSoundBuffer> {
 public:
  SoundBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<DeviceActivity> activity,
              const PcmFormat& format, std::size_t bytes,
              std::unique_ptr<FormatConverter> converter);
  ~SoundBuffer() override;

  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1, LPVOID* region2,
               LPDWORD bytes2, DWORD flags) override;
  HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT Stop() override;
  HRESULT SetCurrentPosition(DWORD offset) override;
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;
  HRESULT GetStatus(LPDWORD status) override;

 private:
  struct Region {
    std::size_t offset;
    std::size_t first;   // bytes up to the buffer's end
    std::size_t second;  // bytes from its start
  };
  HRESULT unlockRegion(const Region& region, LPVOID region1, DWORD bytes1, LPVOID region2,
                       DWORD bytes2);

  const std::shared_ptr<Mixer> mixer_;
  const std::shared_ptr<DeviceActivity> activity_;
  Voice voice_;  // under the mixer's lock
  // What Lock hands out, so that the caller writes while the mixer reads
  // without sharing a byte; Unlock copies it into the buffer under the lock.
  std::vector<BYTE> staging_;
  std::optional<Region> locked_;  // under the mixer's lock
};

}  // namespace platform::dsound
