/*
 * Writes clips whose pictures hold their frame number and whose sound counts its samples, and
 * records what a player makes of them. countedSample gives the value at an index and sampleIndexOf
 * goes back from a played value to the index. firstSampleOfFrame sets where one frame's sound ends
 * and the next begins. RecordingPlayer and WindowPasses append their records under a mutex and
 * hand out copies, so a test can read them while the clock's callbacks add more.
 */
#include "sound_fixture.h"

#include <cmath>
#include <cstring>

namespace playertest {
namespace {

constexpr LONG kClipWidth = 4;
constexpr LONG kClipHeight = 2;

std::uint32_t sampleModulus(const SoundClipSpec& spec) {
  return spec.bitsPerSample == 8 ? 0x100u : 0x10000u;
}

// Works only for 32-bit pictures of positive height, whose rows need no padding. Each pixel is the
// same, so row order does not matter.
testsupport::Bytes countedFrame(const BITMAPINFOHEADER& format, int frame) {
  testsupport::Bytes dib(std::size_t(format.biWidth) * std::size_t(format.biHeight) * 4);
  const std::uint32_t pixel = std::uint32_t(frame) & 0xFFFFFF;
  for (std::size_t at = 0; at < dib.size(); at += 4) std::memcpy(&dib[at], &pixel, 4);
  return dib;
}

// The stream's own format: its header, then the codec's extra bytes.
testsupport::StreamSpec codedVideoStream(const vcmtest::VideoStream& coded,
                                         testsupport::StreamHeaderFields header) {
  header.handler = coded.handler;
  // The format must be at least as long as the header; a format of just that length leaves no
  // extra bytes.
  const auto extra = coded.format.begin() + std::ptrdiff_t(sizeof(BITMAPINFOHEADER));
  return testsupport::videoStream(coded.header(), header, testsupport::Bytes(extra, coded.format.end()));
}

}  // namespace

// The range is half open, so equal bounds give no bytes. Channels after the first hold the
// complement within the sample's width: a 16-bit left value of 5 is paired with 0xFFFA. Bytes go
// low one first.
testsupport::Bytes countedSound(const SoundClipSpec& spec, std::uint64_t first,
                                std::uint64_t end) {
  const std::size_t bytesPerValue = spec.bitsPerSample / 8;
  testsupport::Bytes bytes;
  bytes.reserve(std::size_t(end - first) * spec.channels * bytesPerValue);
  for (std::uint64_t i = first; i < end; ++i) {
    const std::uint32_t left = countedSample(spec, i);
    for (WORD channel = 0; channel < spec.channels; ++channel) {
      const std::uint32_t value = channel == 0 ? left : ~left & (sampleModulus(spec) - 1);
      for (std::size_t b = 0; b < bytesPerValue; ++b) bytes.push_back(std::byte(value >> (8 * b)));
    }
  }
  return bytes;
}

std::uint32_t countedSample(const SoundClipSpec& spec, std::uint64_t index) {
  return std::uint32_t((index + 1) % sampleModulus(spec));
}

std::uint64_t sampleIndexOf(const SoundClipSpec& spec, std::int16_t played,
                            std::uint64_t expected) {
  // 8-bit sound reaches the device as (value - 128) * 256, give or take its
  // rounding; 16-bit as it is.
  const std::uint32_t modulus = sampleModulus(spec);
  const std::uint32_t value =
      spec.bitsPerSample == 8
          ? std::uint32_t(std::lround(played / 256.0) + 128) & 0xFF
          : std::uint32_t(std::uint16_t(played));
  const std::uint32_t expectedValue = countedSample(spec, expected);
  // The value fixes the index only modulo 2^bits, so the shorter way round is taken. With 16 bits
  // and expected = 10, whose value is 11, a played 13 is 2 ahead and gives 12; a played 9 is 65534
  // ahead, which becomes -2 and gives 8. Adding the modulus first keeps the unsigned difference
  // from wrapping below zero.
  const std::int64_t ahead = std::int64_t((value + modulus - expectedValue) % modulus);
  const std::int64_t delta = ahead > std::int64_t(modulus / 2) ? ahead - modulus : ahead;
  return std::uint64_t(std::int64_t(expected) + delta);
}

// Rounds up where a frame begins between two samples: at 22050 Hz and 24 frames per second, frame
// 1 begins at 918.75 and gets 919, frame 2 at 1837.5 and gets 1838.
std::uint64_t firstSampleOfFrame(const SoundClipSpec& spec, std::int64_t frame) {
  const std::uint64_t numerator = std::uint64_t(frame) * spec.scale * spec.samplesPerSecond;
  return (numerator + spec.rate - 1) / spec.rate;
}

// Copies only the first part of the locked range, so a slot must not run across the buffer's end.
// A failed lock gives an empty vector. Unlock is told that zero bytes were written, as this only
// reads.
std::vector<BYTE> SoundPlayerProbe::slotBytes(UINT slot) const {
  LPVOID p1 = nullptr;
  LPVOID p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  std::vector<BYTE> bytes;
  if (m_pSoundBuffer->Lock(slot * m_nChunkBytes, m_nChunkBytes, &p1, &n1, &p2, &n2, 0) != DS_OK)
    return bytes;
  bytes.assign(static_cast<BYTE*>(p1), static_cast<BYTE*>(p1) + n1);
  m_pSoundBuffer->Unlock(p1, 0, p2, 0);
  return bytes;
}

// Reads the first pixel alone, which suffices because countedFrame fills the picture with one
// value. A picture must have been decoded already.
LONG SoundPlayerProbe::decodedFrame() const {
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, m_pDecoded, sizeof pixel);
  return LONG(pixel & 0xFFFFFF);
}

int RecordingPlayer::Tick() {
  const int result = SoundPlayerProbe::Tick();
  if (result != 0) return result;
  // m_nWritten has already moved past the chunk just written: with 5 written and 4 slots, that
  // chunk is number 4, in slot 0.
  const UINT slot = UINT((m_nWritten + m_nSoundSlots - 1) % m_nSoundSlots);
  TickSeen seen{platform::currentClock().now(), slot, m_nWritten - 1, slotBytes(slot), decodedFrame()};
  std::lock_guard lock(mutex_);
  ticks_.push_back(std::move(seen));
  return result;
}

std::vector<TickSeen> RecordingPlayer::ticks() const {
  std::lock_guard lock(mutex_);
  return ticks_;
}

WindowPasses::WindowPasses(SoundPlayerProbe& player, IDirectDrawSurface* window)
    : player_(player),
      window_(window),
      timer_(timeSetEvent(42, 1, &WindowPasses::Pass, DWORD_PTR(this), TIME_PERIODIC)) {}

// The timer reaches this object by raw pointer and the player through it, so the player has to
// outlive this object.
WindowPasses::~WindowPasses() { timeKillEvent(timer_); }

void CALLBACK WindowPasses::Pass(UINT, UINT, DWORD_PTR self, DWORD_PTR, DWORD_PTR) {
  auto& passes = *reinterpret_cast<WindowPasses*>(self);
  passes.player_.BltFastTo(0, 0, passes.window_);
  passes.player_.BltFastTo(0, 0, passes.window_);
  std::lock_guard lock(passes.mutex_);
  // One entry stands for both blits, timed after the second.
  passes.pairs_.push_back({platform::currentClock().now(), passes.player_.decodedFrame()});
}

std::vector<WindowPasses::Pair> WindowPasses::pairs() const {
  std::lock_guard lock(mutex_);
  return pairs_;
}

// The old object goes before the driver is configured, and the new one is created on the new
// settings. A failed ASSERT leaves only this function, so the calling test runs on.
void SoundDevice::open(const platform::audio::memory::DeviceSettings& settings) {
  directSound_.reset();
  platform::audio::memory::configure(settings);
  ASSERT_EQ(DirectSoundCreate(nullptr, directSound_.out(), nullptr), DS_OK);
  ASSERT_EQ(directSound_->SetCooperativeLevel(dsound_test::someWindow(), DSSCL_NORMAL), DS_OK);
}

void writeSoundClip(const SoundClipSpec& spec, const std::filesystem::path& path) {
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(kClipWidth, kClipHeight, 32);
  const WAVEFORMATEX pcm =
      testsupport::pcmFormat(spec.channels, spec.samplesPerSecond, spec.bitsPerSample);
  testsupport::AviWriter avi;
  const testsupport::StreamHeaderFields videoHeader{.scale = spec.scale, .rate = spec.rate};
  const int video = avi.addStream(
      spec.codedVideo == nullptr ? testsupport::videoStream(picture, videoHeader)
                                 : codedVideoStream(*spec.codedVideo, videoHeader));
  // By default the stream counts in sample blocks: 16-bit stereo at 44100 Hz has scale 4 and rate
  // 176400, which is 44100 blocks per second.
  const int sound = avi.addStream(
      testsupport::soundStream(pcm, {.scale = spec.soundScale.value_or(pcm.nBlockAlign),
                                     .rate = pcm.nAvgBytesPerSec,
                                     .initialFrames = spec.initialFrames}));
  for (int n = 0; n < spec.frames; ++n) {
    // Coded video with fewer pictures than spec.frames makes at() throw.
    avi.addChunk(video, spec.codedVideo == nullptr ? countedFrame(picture, n)
                                                   : spec.codedVideo->frames.at(std::size_t(n)));
    // Each chunk ends where the next begins, so rounding neither drops nor repeats a sample. At 25
    // frames per second and 44100 Hz a chunk has 1764 samples. Frames from soundFrames on get a
    // picture but no sound chunk.
    if (n < spec.soundFrames.value_or(spec.frames))
      avi.addChunk(sound, countedSound(spec, firstSampleOfFrame(spec, n),
                                       firstSampleOfFrame(spec, n + 1)));
  }
  avi.build().save(path);
}

}  // namespace playertest
