// The DirectSound object and its buffers' calls: arguments, formats, locks
// and error codes through an object's life.
#include <gtest/gtest.h>

#include <string>

#include "dsound_fixture.h"

using namespace dsound_test;
using platform::audio::memory::ScopedMemoryAudio;

namespace {

// A failure code that no other check in these tests expects, so a call that returns it can only
// have been failed by the injection. The top bit is set, which makes FAILED() true for it.
const HRESULT kInjected = MakeHResult(0x80ABCDEFu);

// A non-null pointer that must never be followed. Tests put it in an out-parameter before a call
// that should fail: finding null afterwards proves that the call wrote there, which a variable
// that started as null could not show.
LPDIRECTSOUND garbageDirectSound() {
  return reinterpret_cast<LPDIRECTSOUND>(std::uintptr_t{0xBAD});
}
// The same marker for buffers. The lock tests also use it to fill plain region pointers, since it
// converts to LPVOID.
LPDIRECTSOUNDBUFFER garbageBuffer() {
  return reinterpret_cast<LPDIRECTSOUNDBUFFER>(std::uintptr_t{0xBAD});
}

}  // namespace

TEST(DirectSoundCreate, RefusesWhatItCannotOpen) {
  platform::ScopedManualClock clock;
  ScopedMemoryAudio audio;
  GUID someDevice{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Not a readable address: the refusal has to come from the pointer being non-null, as looking
  // into the object would crash the test.
  IUnknown* outer = reinterpret_cast<IUnknown*>(std::uintptr_t{0x1});
  struct Case {
    const char* name;
    LPGUID device;
    LPUNKNOWN outer;
    HRESULT expected;
  } cases[] = {
      {"a device other than the default", &someDevice, nullptr, DSERR_NODRIVER},
      {"an outer object", nullptr, outer, DSERR_NOAGGREGATION},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, or the null left by the case before would satisfy the check below.
    LPDIRECTSOUND directSound = garbageDirectSound();
    EXPECT_EQ(DirectSoundCreate(c.device, &directSound, c.outer), c.expected) << c.name;
    EXPECT_EQ(directSound, nullptr) << c.name;
  }
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM) << "no out-parameter";
}

// Each case overrides one device setting and leaves the others at their defaults, so that setting
// alone explains the refusal. A machine without a usable device gets the same DSERR_NODRIVER as an
// unknown device GUID.
TEST(DirectSoundCreate, FailsWithoutAnOutputDevice) {
  platform::ScopedManualClock clock;
  struct Case {
    const char* name;
    platform::audio::memory::DeviceSettings settings;
  } cases[] = {
      {"no device", {.present = false}},
      {"a device rate without whole-frame periods", {.frequency = 44110}},
      {"a device with three channels", {.channels = 3}},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case opens a device with its own settings. The clock
    // is declared outside and outlives every one of them.
    ScopedMemoryAudio audio(c.settings);
    LPDIRECTSOUND directSound = garbageDirectSound();
    EXPECT_EQ(DirectSoundCreate(nullptr, &directSound, nullptr), DSERR_NODRIVER) << c.name;
    EXPECT_EQ(directSound, nullptr) << c.name;
  }
}

TEST(DirectSoundCreate, OpensOneDevicePerObject) {
  platform::ScopedManualClock clock;
  ScopedMemoryAudio audio;
  Held<IDirectSound> first;
  Held<IDirectSound> second;
  ASSERT_EQ(DirectSoundCreate(nullptr, first.out(), nullptr), DS_OK);
  ASSERT_EQ(DirectSoundCreate(nullptr, second.out(), nullptr), DS_OK);
  EXPECT_NE(first.p, second.p);
  // AddRef answers 2, so a new object starts with a single reference. The Release after it brings
  // the count back to 1, which leaves the holder's own reference in place.
  EXPECT_EQ(first->AddRef(), 2u);
  EXPECT_EQ(first->Release(), 1u);
}

// Walks one DirectSound object through the required order: creating a buffer is refused until a
// cooperative level has been accepted. The same description is used in all three attempts, so only
// the level can change the answer.
TEST(CooperativeLevel, IsNeededBeforeBuffersAndTakesOnlyTheNormalLevel) {
  platform::ScopedManualClock clock;
  ScopedMemoryAudio audio;
  Held<IDirectSound> directSound;
  ASSERT_EQ(DirectSoundCreate(nullptr, directSound.out(), nullptr), DS_OK);
  WAVEFORMATEX format = pcm(22050, 1, 16);
  DSBUFFERDESC description = describe(4410, &format);
  Held<IDirectSoundBuffer> buffer;
  // The refused call must replace this marker with null. Nothing may use the holder before that.
  buffer.p = garbageBuffer();
  EXPECT_EQ(directSound->CreateSoundBuffer(&description, buffer.out(), nullptr), DSERR_INVALIDCALL)
      << "before SetCooperativeLevel";
  EXPECT_EQ(buffer.p, nullptr);
  EXPECT_EQ(directSound->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM)
      << "no window";
  EXPECT_EQ(directSound->SetCooperativeLevel(someWindow(), 2), DSERR_INVALIDPARAM)
      << "a level above normal";
  // A refused level must not count as a level set: the object still answers as it did before the
  // first attempt.
  EXPECT_EQ(directSound->CreateSoundBuffer(&description, buffer.out(), nullptr), DSERR_INVALIDCALL)
      << "after refused levels";
  EXPECT_EQ(directSound->SetCooperativeLevel(someWindow(), DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(directSound->CreateSoundBuffer(&description, buffer.out(), nullptr), DS_OK);
  EXPECT_NE(buffer.p, nullptr);
}

class BufferCreation : public MemoryDeviceTest {};

TEST_F(BufferCreation, RefusesWhatItDoesNotPlay) {
  struct Case {
    const char* name;
    // Breaks one thing in a description and format that would otherwise be accepted. Cases for
    // rate, channels or bits mostly rebuild the format through pcm() instead of changing one
    // field, because block size and bytes per second are checked against them and would give a
    // second reason to refuse.
    void (*change)(DSBUFFERDESC&, WAVEFORMATEX&);
    HRESULT expected;
  } cases[] = {
      {"a compressed format tag", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wFormatTag = 2; },
       DSERR_BADFORMAT},
      {"no channels", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(22050, 0, 16); },
       DSERR_BADFORMAT},
      {"nine channels", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(22050, 9, 16); },
       DSERR_BADFORMAT},
      {"12 bits", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(22050, 1, 12); }, DSERR_BADFORMAT},
      {"20 bits", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(22050, 1, 20); }, DSERR_BADFORMAT},
      {"16-bit float",
       [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(22050, 1, 16), f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; },
       DSERR_BADFORMAT},
      {"an extensible tag without its extra bytes",
       [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.wFormatTag = WAVE_FORMAT_EXTENSIBLE; }, DSERR_BADFORMAT},
      {"99 Hz", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(99, 1, 16); }, DSERR_BADFORMAT},
      {"192001 Hz", [](DSBUFFERDESC&, WAVEFORMATEX& f) { f = pcm(192001, 1, 16); },
       DSERR_BADFORMAT},
      {"a block that is not channels times bytes",
       [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nBlockAlign = 2; }, DSERR_BADFORMAT},
      {"bytes per second that are not rate times block",
       [](DSBUFFERDESC&, WAVEFORMATEX& f) { f.nAvgBytesPerSec += 1; }, DSERR_BADFORMAT},
      {"no format", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.lpwfxFormat = nullptr; },
       DSERR_INVALIDPARAM},
      {"a wrong size", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwSize = sizeof(DSBUFFERDESC) - 4; },
       DSERR_INVALIDPARAM},
      {"capability flags", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwFlags = 0x8; },
       DSERR_INVALIDPARAM},
      {"a reserved field set", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwReserved = 1; },
       DSERR_INVALIDPARAM},
      {"no bytes", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = 0; }, DSERR_INVALIDPARAM},
      {"2 bytes", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = 2; }, DSERR_INVALIDPARAM},
      {"over 256 MiB", [](DSBUFFERDESC& d, WAVEFORMATEX&) { d.dwBufferBytes = (256u << 20) + 1; },
       DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    // The valid starting point, rebuilt for each case so that changes do not add up: stereo 16-bit
    // has 4-byte blocks, and 4410 of them at 22050 Hz last 0.2 seconds.
    WAVEFORMATEX format = pcm(22050, 2, 16);
    DSBUFFERDESC description = describe(4410 * 4, &format);
    // The description holds a pointer to the format, so changes made to the format here still
    // reach the call below.
    c.change(description, format);
    LPDIRECTSOUNDBUFFER buffer = garbageBuffer();
    EXPECT_EQ(directSound_->CreateSoundBuffer(&description, &buffer, nullptr), c.expected)
        << c.name;
    EXPECT_EQ(buffer, nullptr) << c.name;
  }
  const GUID compressed = WaveSubFormat(0x55);
  // An extensible format names its coding in a sub-format GUID and may add a speaker mask and a
  // count of valid bits, the last two arguments of extensible(). These cases get past a check of
  // the tag alone: 24 valid bits in a 16-bit container, for example, or two speakers for six
  // channels.
  struct Extensible {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
  } extensibles[] = {
      {"a compressed sub-format", extensible(48000, 2, 16, compressed)},
      {"more valid bits than the container", extensible(48000, 2, 16, KSDATAFORMAT_SUBTYPE_PCM, 0, 24)},
      {"fewer speakers than channels",
       extensible(48000, 6, 16, KSDATAFORMAT_SUBTYPE_PCM, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT)},
      {"a speaker beyond the known ones", extensible(48000, 1, 16, KSDATAFORMAT_SUBTYPE_PCM, 0x80000)},
      {"24-bit float", extensible(48000, 2, 24, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)},
      {"nine channels", extensible(48000, 9, 16, KSDATAFORMAT_SUBTYPE_PCM)},
  };
  for (Extensible& c : extensibles) {
    // A whole number of blocks, a tenth of a second at 48000 Hz, so the size gives no reason to
    // refuse. The call gets the address of the leading Format member; the tag tells it that the
    // extensible fields follow.
    DSBUFFERDESC description = describe(4800 * c.format.Format.nBlockAlign, &c.format.Format);
    LPDIRECTSOUNDBUFFER buffer = garbageBuffer();
    EXPECT_EQ(directSound_->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_BADFORMAT)
        << c.name;
    EXPECT_EQ(buffer, nullptr) << c.name;
  }
  // A valid pair again, so that the refusals below come from the other arguments.
  WAVEFORMATEX format = pcm(22050, 2, 16);
  DSBUFFERDESC description = describe(4410 * 4, &format);
  LPDIRECTSOUNDBUFFER buffer = garbageBuffer();
  IUnknown* outer = reinterpret_cast<IUnknown*>(std::uintptr_t{0x1});
  EXPECT_EQ(directSound_->CreateSoundBuffer(&description, &buffer, outer), DSERR_NOAGGREGATION);
  EXPECT_EQ(buffer, nullptr) << "an outer object";
  EXPECT_EQ(directSound_->CreateSoundBuffer(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM)
      << "no description";
  EXPECT_EQ(directSound_->CreateSoundBuffer(&description, nullptr, nullptr), DSERR_INVALIDPARAM)
      << "no out-parameter";
}

// Sizes need not be whole blocks: a second of sound in whole slots of one
// video frame each (23 or 29 per second, rounded up) is a few bytes more.
TEST_F(BufferCreation, TakesEveryPcmLayoutAndAnySizeAndStartsSilent) {
  // Changes the tag after pcm() has filled in the sizes, which are the same for 32-bit integers
  // and 32-bit floats. asBlock() gives plain formats the extensible type, so one table can hold
  // both kinds.
  const auto pcmFloat = [](DWORD frequency, WORD channels) {
    WAVEFORMATEX format = pcm(frequency, channels, 32);
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    return asBlock(format);
  };
  // Six speaker bits for six channels; a mask with fewer speakers than channels is refused.
  constexpr DWORD k51 = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER |
                        SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
  // 8-bit samples are unsigned and rest at 0x80; wider integers and floats are silent as zero
  // bytes. An example of the odd sizes: a second of 44100 Hz stereo 16-bit is 176400 bytes, and 23
  // slots of 7670 make 176410, which is 44102 blocks and 2 bytes over.
  struct Case {
    WAVEFORMATEXTENSIBLE format;
    DWORD bytes;
    BYTE silence;
  } cases[] = {
      {asBlock(pcm(1000, 1, 8)), 4, 0x80},       {asBlock(pcm(8000, 2, 8)), 1600, 0x80},
      {asBlock(pcm(22050, 1, 16)), 4410, 0},     {asBlock(pcm(44100, 2, 16)), 176400, 0},
      {asBlock(pcm(48000, 2, 16)), 19200, 0},    {asBlock(pcm(192000, 2, 16)), 768000, 0},
      {asBlock(pcm(1000, 2, 16)), 5, 0},         {asBlock(pcm(44100, 2, 16)), 23 * 7670, 0},
      {asBlock(pcm(44100, 2, 16)), 29 * 6083, 0}, {asBlock(pcm(48000, 2, 16)), 29 * 6621, 0},
      {asBlock(pcm(44100, 2, 8)), 23 * 3835, 0x80}, {asBlock(pcm(44100, 1, 16)), 23 * 3835, 0},
      {asBlock(pcm(44100, 2, 24)), 23 * 5754, 0},   {asBlock(pcm(8000, 1, 32)), 800, 0},
      {asBlock(pcm(48000, 8, 16)), 4800, 0},        {pcmFloat(96000, 2), 9600, 0},
      {extensible(48000, 6, 24, KSDATAFORMAT_SUBTYPE_PCM, k51), 29 * 29794, 0},
      {extensible(96000, 2, 24, KSDATAFORMAT_SUBTYPE_PCM, 0, 20), 57600, 0},
      {extensible(192000, 2, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), 15360, 0},
      {extensible(44100, 1, 8, KSDATAFORMAT_SUBTYPE_PCM, SPEAKER_FRONT_CENTER), 441, 0x80},
  };
  for (const Case& c : cases) {
    const WAVEFORMATEX& f = c.format.Format;
    const std::string name = std::to_string(f.nSamplesPerSec) + " Hz, " +
                             std::to_string(f.nChannels) + " channels, " +
                             std::to_string(f.wBitsPerSample) + " bits, tag " +
                             std::to_string(f.wFormatTag) + ", " + std::to_string(c.bytes) + " bytes";
    IDirectSoundBuffer* buffer = makeBuffer(c.bytes, c.format);
    ASSERT_NE(buffer, nullptr) << name;
    LPVOID p1 = nullptr;
    LPVOID p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // Locking from offset 0 for the full size shows the whole buffer as one region, so its first
    // contents can be read before anything is written.
    ASSERT_EQ(buffer->Lock(0, c.bytes, &p1, &n1, &p2, &n2, 0), DS_OK) << name;
    ASSERT_EQ(n1, c.bytes) << name;
    const BYTE* bytes = static_cast<const BYTE*>(p1);
    std::size_t loud = 0;
    // Counts the wrong bytes instead of checking each one, so a bad buffer gives one failure
    // message and not thousands.
    for (DWORD i = 0; i < n1; ++i) loud += bytes[i] != c.silence;
    EXPECT_EQ(loud, 0u) << name << ": bytes that are not silence";
    // Zero bytes in both regions: the lock is given back without anything being written.
    EXPECT_EQ(buffer->Unlock(p1, 0, p2, 0), DS_OK) << name;
    EXPECT_EQ(statusOf(buffer), 0u) << name;
  }
}

// Gives each test a buffer of 100 bytes: 50 blocks of 2 bytes, with valid offsets 0 to 99.
class BufferLock : public MemoryDeviceTest {
 protected:
  void SetUp() override {
    // Must run first: makeBuffer() belongs to the base fixture and works with what that sets up.
    MemoryDeviceTest::SetUp();
    buffer_ = makeBuffer(100, pcm(22050, 1, 16));
  }
  IDirectSoundBuffer* buffer_ = nullptr;
};

TEST_F(BufferLock, WrapsIntoTwoRegionsAtTheEnd) {
  // The first region runs to the end of the buffer at most and the second takes the rest from the
  // start. Offset 90 with 20 bytes gives 10 and 10; offset 99 with 100 bytes gives 1 and 99. Locks
  // need not begin or end on a whole block.
  struct Case {
    DWORD offset;
    DWORD bytes;
    DWORD first;
    DWORD second;
  } cases[] = {
      {0, 100, 100, 0}, {0, 1, 1, 0},  {40, 20, 20, 0},  {80, 20, 20, 0},
      {90, 20, 10, 10}, {99, 2, 1, 1}, {99, 100, 1, 99}, {1, 100, 99, 1},
  };
  for (const Case& c : cases) {
    const std::string name =
        "offset " + std::to_string(c.offset) + ", " + std::to_string(c.bytes) + " bytes";
    LPVOID p1 = garbageBuffer();
    LPVOID p2 = garbageBuffer();
    DWORD n1 = 0xDEAD;
    DWORD n2 = 0xDEAD;
    ASSERT_EQ(buffer_->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), DS_OK) << name;
    EXPECT_NE(p1, nullptr) << name;
    EXPECT_EQ(n1, c.first) << name;
    EXPECT_EQ(n2, c.second) << name;
    // The second pointer is null exactly when nothing wraps, so a caller can test either the
    // pointer or the count.
    EXPECT_EQ(p2 != nullptr, c.second > 0) << name;
    // Needed in every pass: a buffer holds one lock at a time, and the next case's Lock would be
    // refused.
    ASSERT_EQ(buffer_->Unlock(p1, n1, p2, n2), DS_OK) << name;
  }
}

// A refused Lock must clear all four outputs, so that a caller who ignores the error has no old
// pointer or count to write with. Offset 100 is refused because the last byte is at 99.
TEST_F(BufferLock, RefusesRegionsOutsideTheBuffer) {
  struct Case {
    const char* name;
    DWORD offset;
    DWORD bytes;
    DWORD flags;
  } cases[] = {
      {"an offset at the end", 100, 1, 0},
      {"no bytes", 0, 0, 0},
      {"more bytes than the buffer holds", 0, 101, 0},
      {"flags", 0, 10, 0x1},
  };
  for (const Case& c : cases) {
    LPVOID p1 = garbageBuffer();
    LPVOID p2 = garbageBuffer();
    DWORD n1 = 0xDEAD;
    DWORD n2 = 0xDEAD;
    EXPECT_EQ(buffer_->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), DSERR_INVALIDPARAM)
        << c.name;
    EXPECT_EQ(p1, nullptr) << c.name;
    EXPECT_EQ(n1, 0u) << c.name;
    EXPECT_EQ(p2, nullptr) << c.name;
    EXPECT_EQ(n2, 0u) << c.name;
  }
  LPVOID p1 = nullptr;
  DWORD n1 = 0;
  // 90 + 20 passes the end by 10 bytes, and the caller gave nowhere to report them.
  EXPECT_EQ(buffer_->Lock(90, 20, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
      << "a wrapping region without room for the second part";
  EXPECT_EQ(buffer_->Lock(10, 20, &p1, &n1, nullptr, nullptr, 0), DS_OK) << "no second part needed";
  // Without this the next call would meet a held lock, which is a different error from the missing
  // pointer it is meant to show.
  EXPECT_EQ(buffer_->Unlock(p1, n1, nullptr, 0), DS_OK);
  EXPECT_EQ(buffer_->Lock(0, 10, nullptr, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
      << "no first region pointer";
}

TEST_F(BufferLock, TakesWrittenBytesOnlyAtUnlockAndOnlyAsManyAsUnlockSays) {
  LPVOID p1 = nullptr;
  LPVOID p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  EXPECT_EQ(buffer_->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDCALL) << "nothing locked";
  ASSERT_EQ(buffer_->Lock(90, 20, &p1, &n1, &p2, &n2, 0), DS_OK);
  // Different values in the two regions show later which bytes came from which.
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  // Separate variables, because a refused Lock clears its outputs and p1 and n1 are still needed
  // for the unlocks below.
  LPVOID q1 = nullptr;
  DWORD m1 = 0;
  EXPECT_EQ(buffer_->Lock(0, 10, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDCALL)
      << "a second lock while one is held";
  EXPECT_EQ(buffer_->Unlock(static_cast<BYTE*>(p1) + 1, n1, p2, n2), DSERR_INVALIDPARAM)
      << "a pointer Lock did not give";
  EXPECT_EQ(buffer_->Unlock(p1, n1 + 1, p2, n2), DSERR_INVALIDPARAM) << "more bytes than locked";
  EXPECT_EQ(buffer_->Unlock(p1, n1, nullptr, n2), DSERR_INVALIDPARAM) << "the second region lost";
  // The lock is still held after refused unlocks: the right one works. Only
  // 4 of the 10 bytes at the end are taken.
  ASSERT_EQ(buffer_->Unlock(p1, 4, p2, n2), DS_OK);

  // Locks again to read what the buffer really took.
  ASSERT_EQ(buffer_->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  const BYTE* bytes = static_cast<const BYTE*>(p1);
  const std::vector<BYTE> got(bytes, bytes + n1);
  // Bytes 0 to 9 come from the second region and 90 to 93 from the first. Bytes 94 to 99 stay zero
  // although 0x11 was written through the pointer, because Unlock was told of only 4 bytes.
  std::vector<BYTE> expected(100, 0);
  std::fill(expected.begin(), expected.begin() + 10, 0x22);
  std::fill(expected.begin() + 90, expected.begin() + 94, 0x11);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(buffer_->Unlock(p1, 0, p2, 0), DS_OK);
}

TEST_F(BufferLock, PlayAndPositionsRefuseBadArguments) {
  EXPECT_EQ(buffer_->Play(1, 0, 0), DSERR_INVALIDPARAM) << "reserved";
  EXPECT_EQ(buffer_->Play(0, 1, 0), DSERR_INVALIDPARAM) << "a priority";
  EXPECT_EQ(buffer_->Play(0, 0, 0x10), DSERR_INVALIDPARAM) << "unknown flags";
  EXPECT_EQ(buffer_->SetCurrentPosition(100), DSERR_INVALIDPARAM) << "the end";
  // Blocks are 2 bytes here, so 3 becomes 2 and 99 becomes 98. On a buffer that is not playing,
  // the play and write positions are the same.
  struct Case {
    DWORD offset;
    DWORD at;  // rounded down to whole blocks
  } cases[] = {{98, 98}, {3, 2}, {99, 98}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(buffer_->SetCurrentPosition(c.offset), DS_OK) << "offset " << c.offset;
    const Positions at = positionsOf(buffer_);
    EXPECT_EQ(at.play, c.at) << "play position after setting " << c.offset;
    EXPECT_EQ(at.write, c.at) << "write position after setting " << c.offset;
  }
  EXPECT_EQ(buffer_->GetCurrentPosition(nullptr, nullptr), DS_OK) << "both positions optional";
  EXPECT_EQ(buffer_->GetStatus(nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer_->Stop(), DS_OK) << "stopping a stopped buffer";
}

// A buffer may outlive the object that made it, but every call on it then answers DSERR_BUFFERLOST
// and clears its outputs. It is released while the buffer loops, the state in which a device would
// still be reading from it.
TEST_F(BufferLock, IsLostOnceItsDirectSoundObjectIsReleased) {
  EXPECT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(statusOf(buffer_), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  directSound_.reset();
  LPVOID p1 = garbageBuffer();
  DWORD n1 = 0xDEAD;
  EXPECT_EQ(buffer_->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(p1, nullptr);
  // Nothing is locked, which on a living buffer gives DSERR_INVALIDCALL; the lost state is
  // reported ahead of that.
  EXPECT_EQ(buffer_->Unlock(nullptr, 0, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(buffer_->Play(0, 0, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(buffer_->Stop(), DSERR_BUFFERLOST);
  EXPECT_EQ(buffer_->SetCurrentPosition(0), DSERR_BUFFERLOST);
  DWORD play = 0xDEAD;
  DWORD write = 0xDEAD;
  EXPECT_EQ(buffer_->GetCurrentPosition(&play, &write), DSERR_BUFFERLOST);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  DWORD status = 0xDEAD;
  EXPECT_EQ(buffer_->GetStatus(&status), DSERR_BUFFERLOST);
  EXPECT_EQ(status, 0u);
  // No expectation follows: the step gives anything still running on the clock the chance to touch
  // the lost buffer and show itself.
  clock_->advance(std::chrono::milliseconds(100));  // no device pulls any more
}

class FaultInjection : public BufferLock {};

// For each operation, the first call works, the second returns the injected code and the third
// works again, so a fault strikes once and leaves the object usable. Each function must return the
// result of the operation it names and leave the buffer fit for the next call.
TEST_F(FaultInjection, MakesTheNthCallOfEachOperationFail) {
  using Call = HRESULT (*)(IDirectSound*, IDirectSoundBuffer*);
  struct Case {
    const char* operation;
    Call call;
  } cases[] = {
      {"DirectSoundCreate",
       [](IDirectSound*, IDirectSoundBuffer*) {
         Held<IDirectSound> other;
         other.p = garbageDirectSound();
         const HRESULT hr = DirectSoundCreate(nullptr, other.out(), nullptr);
         // Checks both directions at once: null after a failure, and a real object after a
         // success.
         EXPECT_TRUE(FAILED(hr) == (other.p == nullptr)) << "out-parameter after DirectSoundCreate";
         return hr;
       }},
      {"IDirectSound::SetCooperativeLevel",
       [](IDirectSound* ds, IDirectSoundBuffer*) {
         return ds->SetCooperativeLevel(someWindow(), DSSCL_NORMAL);
       }},
      {"IDirectSound::CreateSoundBuffer",
       [](IDirectSound* ds, IDirectSoundBuffer*) {
         WAVEFORMATEX format = pcm(8000, 1, 8);
         DSBUFFERDESC description = describe(800, &format);
         Held<IDirectSoundBuffer> made;
         made.p = garbageBuffer();
         const HRESULT hr = ds->CreateSoundBuffer(&description, made.out(), nullptr);
         EXPECT_TRUE(FAILED(hr) == (made.p == nullptr)) << "out-parameter after CreateSoundBuffer";
         return hr;
       }},
      {"IDirectSoundBuffer::Lock",
       [](IDirectSound*, IDirectSoundBuffer* b) {
         LPVOID p1 = nullptr;
         DWORD n1 = 0;
         const HRESULT hr = b->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0);
         // A lock left held would make the next call fail with DSERR_INVALIDCALL instead of the
         // expected result. Unlock is counted under its own name, so this does not disturb the
         // count for Lock.
         if (SUCCEEDED(hr)) b->Unlock(p1, n1, nullptr, 0);
         return hr;
       }},
      {"IDirectSoundBuffer::Unlock",
       [](IDirectSound*, IDirectSoundBuffer* b) {
         LPVOID p1 = nullptr;
         DWORD n1 = 0;
         EXPECT_EQ(b->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), DS_OK);
         const HRESULT hr = b->Unlock(p1, n1, nullptr, 0);
         if (FAILED(hr)) {
           // The injected failure must leave the lock in place, so a second Unlock succeeds. It
           // also clears the way for the Lock in the third call.
           EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK) << "the lock is kept";
         }
         return hr;
       }},
      {"IDirectSoundBuffer::Play",
       [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(0, 0, DSBPLAY_LOOPING); }},
      {"IDirectSoundBuffer::Stop", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Stop(); }},
      {"IDirectSoundBuffer::SetCurrentPosition",
       [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetCurrentPosition(0); }},
      {"IDirectSoundBuffer::GetCurrentPosition",
       [](IDirectSound*, IDirectSoundBuffer* b) {
         DWORD play = 0;
         return b->GetCurrentPosition(&play, nullptr);
       }},
      {"IDirectSoundBuffer::GetStatus",
       [](IDirectSound*, IDirectSoundBuffer* b) {
         DWORD status = 0;
         return b->GetStatus(&status);
       }},
  };
  for (const Case& c : cases) {
    // Counting starts here and not at the start of the test: the Lock case has already unlocked
    // twice by the time the Unlock case expects its first call to work.
    platform::faults::inject(c.operation, 2, kInjected);
    EXPECT_EQ(c.call(directSound_.p, buffer_), DS_OK) << c.operation << ", first call";
    EXPECT_EQ(c.call(directSound_.p, buffer_), kInjected) << c.operation << ", second call";
    EXPECT_EQ(c.call(directSound_.p, buffer_), DS_OK) << c.operation << ", third call";
  }
}
