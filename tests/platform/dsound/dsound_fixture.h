// A DirectSound object on the memory audio driver and a manual clock, and
// small helpers to make buffers and write and read their bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

#include "dsound.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "platform/win32/clock.h"
#include "platform/win32/fault_injection.h"

namespace dsound_test {

inline HWND someWindow() { return reinterpret_cast<HWND>(std::uintptr_t{0x1234}); }

inline WAVEFORMATEX pcm(DWORD frequency, WORD channels, WORD bits) {
  const WORD block = WORD(channels * bits / 8);
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, frequency, frequency * block, block, bits, 0};
}

// An extensible format, `valid` bits in each container of `bits`.
inline WAVEFORMATEXTENSIBLE extensible(DWORD frequency, WORD channels, WORD bits, GUID subFormat,
                                       DWORD mask = 0, WORD valid = 0) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format = pcm(frequency, channels, bits);
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = valid ? valid : bits;
  format.dwChannelMask = mask;
  format.SubFormat = subFormat;
  return format;
}

// A plain format in a block the size of an extensible one.
inline WAVEFORMATEXTENSIBLE asBlock(const WAVEFORMATEX& plain) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format = plain;
  return format;
}

inline DSBUFFERDESC describe(DWORD bytes, WAVEFORMATEX* format) {
  return DSBUFFERDESC{sizeof(DSBUFFERDESC), 0, bytes, 0, format};
}

// Releases an interface when it goes out of scope.
template <typename Interface>
struct Held {
  Interface* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  Interface* operator->() const { return p; }
  Interface** out() { return &p; }
};

// Writes `bytes` at `offset` through Lock and Unlock; false if either fails.
inline bool writeBytes(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<BYTE>& bytes) {
  LPVOID p1 = nullptr;
  LPVOID p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  if (buffer->Lock(offset, DWORD(bytes.size()), &p1, &n1, &p2, &n2, 0) != DS_OK) return false;
  std::memcpy(p1, bytes.data(), n1);
  if (n2 > 0) std::memcpy(p2, bytes.data() + n1, n2);
  return buffer->Unlock(p1, n1, p2, n2) == DS_OK;
}

template <typename Sample>
std::vector<BYTE> bytesOf(const std::vector<Sample>& samples) {
  std::vector<BYTE> bytes(samples.size() * sizeof(Sample));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

struct Positions {
  DWORD play;
  DWORD write;
};

inline Positions positionsOf(IDirectSoundBuffer* buffer) {
  Positions at{0xDEADBEEF, 0xDEADBEEF};
  EXPECT_EQ(buffer->GetCurrentPosition(&at.play, &at.write), DS_OK);
  return at;
}

inline DWORD statusOf(IDirectSoundBuffer* buffer) {
  DWORD status = 0xDEADBEEF;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  return status;
}

// A DirectSound object at the normal level on a memory device whose clock
// the test moves.
class MemoryDeviceTest : public ::testing::Test {
 protected:
  explicit MemoryDeviceTest(platform::audio::memory::DeviceSettings settings = {})
      : audio_(settings) {}

  void SetUp() override {
    ASSERT_EQ(DirectSoundCreate(nullptr, directSound_.out(), nullptr), DS_OK);
    ASSERT_EQ(directSound_->SetCooperativeLevel(someWindow(), DSSCL_NORMAL), DS_OK);
  }

  // A buffer of `bytes` in `format`, or a failed test.
  IDirectSoundBuffer* makeBuffer(DWORD bytes, WAVEFORMATEX format) {
    return makeBuffer(bytes, asBlock(format));
  }
  IDirectSoundBuffer* makeBuffer(DWORD bytes, WAVEFORMATEXTENSIBLE format) {
    DSBUFFERDESC description = describe(bytes, &format.Format);
    buffers_.emplace_back();
    EXPECT_EQ(directSound_->CreateSoundBuffer(&description, buffers_.back().out(), nullptr), DS_OK);
    return buffers_.back().p;
  }

  platform::audio::memory::Recording recording() const { return audio_.recording(); }

  platform::faults::ScopedFaults faults_;
  platform::ScopedManualClock clock_;
  platform::audio::memory::ScopedMemoryAudio audio_;
  Held<IDirectSound> directSound_;
  std::list<Held<IDirectSoundBuffer>> buffers_;
};

}  // namespace dsound_test
