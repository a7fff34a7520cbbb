// IDirectSound and DirectSoundCreate: the device object over one open
// output device and its mixer.
#include <atomic>
#include <memory>
#include <new>

#include "dsound.h"
#include "platform/dsound/audio_drivers.h"
#include "platform/dsound/buffer_format.h"
#include "platform/dsound/device_activity.h"
#include "platform/dsound/mixer.h"
#include "platform/dsound/sound_buffer.h"
#include "platform/win32/fault_injection.h"
#include "platform/win32/ref_counted.h"

namespace platform::dsound {
namespace {

// Ties one open output device to the mixer it pulls from and hands out the buffers that the mixer
// plays. A caller creates the device object, sets the cooperative level, and only then can create
// buffers. Each buffer shares ownership of the mixer and the device activity, so both stay valid
// for a buffer released after the device object.
class DirectSound final : public RefCounted<IDirectSound> {
 public:
  // Members initialize in declaration order: the mixer reads the device's format before the
  // activity takes the device over, so mixer_ must stay declared first.
  explicit DirectSound(std::unique_ptr<AudioDevice> device)
      : mixer_(std::make_shared<Mixer>(device->format())),
        activity_(std::make_shared<DeviceActivity>(std::move(device), mixer_)) {}

  // The device stops before its buffers learn that it is gone; buffers that
  // outlive this object keep their bytes and answer DSERR_BUFFERLOST.
  ~DirectSound() override {
    activity_->close();
    // Taken only after close returns: stopping the device waits for its audio thread, which needs
    // this lock in Mixer::render, so holding it across close could deadlock.
    std::lock_guard lock(mixer_->mutex());
    mixer_->loseDevice();
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    if (auto fault = faults::due("IDirectSound::SetCooperativeLevel")) return *fault;
    if (window == nullptr || level != DSSCL_NORMAL) return DSERR_INVALIDPARAM;
    cooperating_.store(true);
    return DS_OK;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                            LPUNKNOWN outer) override {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (auto fault = faults::due("IDirectSound::CreateSoundBuffer")) return *fault;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (description == nullptr) return DSERR_INVALIDPARAM;
    // Refused until a SetCooperativeLevel call has succeeded.
    if (!cooperating_.load()) return DSERR_INVALIDCALL;
    PcmFormat format{};
    if (const HRESULT hr = checkBufferDescription(*description, format); FAILED(hr)) return hr;
    const DeviceFormat& device = mixer_->deviceFormat();
    try {
      std::unique_ptr<FormatConverter> converter;
      // Without a converter the voice copies whole blocks straight to the device's samples, so
      // only a matching format may skip it.
      if (!playsUnconverted(format, device)) {
        converter = formatConversion().make(format, device);
        if (!converter) return DSERR_BADFORMAT;
      }
      *buffer = new SoundBuffer(mixer_, activity_, format, description->dwBufferBytes,
                                std::move(converter));
    } catch (const std::bad_alloc&) {
      // Buffers may take up to 256 MiB, so running out is reported as a result; *buffer is still
      // null then.
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }

 private:
  std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<DeviceActivity> activity_;  // its buffers' too, which may outlive this
  std::atomic<bool> cooperating_{false};
};

}  // namespace
}  // namespace platform::dsound

HRESULT DirectSoundCreate(LPGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
  using namespace platform::dsound;
  if (directSound == nullptr) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (auto fault = platform::faults::due("DirectSoundCreate")) return *fault;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  if (device != nullptr) return DSERR_NODRIVER;  // only the default device is known
  try {
    // The driver is read at each call, so selecting another leaves open devices alone.
    std::unique_ptr<AudioDevice> output = selectedAudioDriver().open();
    if (!output) return DSERR_NODRIVER;
    *directSound = new DirectSound(std::move(output));
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  return DS_OK;
}
