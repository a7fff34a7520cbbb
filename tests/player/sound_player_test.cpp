// The sound player tick by tick on the manual clock: the chunk arithmetic,
// the lag, the moments of writing and decoding through the end of the file
// and the restart, silence past the track, its failures and its Stop.
#include <chrono>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>

#include "platform/avifile/library.h"
#include "sound_fixture.h"

namespace playertest {
namespace {

using namespace std::chrono_literals;

// Tests step the clock by the player's own period, in whole milliseconds, and not by the clip's
// exact frame time, so that each step brings the next tick due.
std::chrono::milliseconds periodOf(const SoundPlayerProbe& player) {
  return std::chrono::milliseconds(player.m_nFramePeriod);
}

// The chunk a slot of a counting track holds: its first sample's number
// over the samples in a chunk; -1 for silence.
long chunkIn(const SoundClipSpec& spec, const std::vector<BYTE>& slot) {
  const std::size_t block = std::size_t(spec.channels) * spec.bitsPerSample / 8;
  // -2 stands apart from -1, so a slot too short for one sample is not mistaken for silence.
  if (slot.size() < block) return -2;
  // Only the slot's first left-channel sample is read, low byte first. With 7056-byte chunks of
  // 4-byte blocks a slot has 1764 samples: chunk 3 begins with sample 5292, stored as 5293, and
  // (5293 - 1) / 1764 = 3. This holds only until the stored numbers wrap, for 16-bit chunks of
  // that size after chunk 37.
  std::uint32_t first = slot[0];
  if (spec.bitsPerSample == 16) first |= std::uint32_t(slot[1]) << 8;
  // Silence is 0x80 in unsigned 8-bit sound and 0 in 16-bit. It has to be ruled out before the
  // subtraction below, where a 16-bit 0 would wrap to a huge unsigned number.
  if (first == (spec.bitsPerSample == 8 ? 0x80u : 0u)) return -1;
  return long((first - 1) / (slot.size() / block));
}

struct ChunkCase {
  const char* name;
  SoundClipSpec clip;
  // Bytes of one timer period, rounded up to whole blocks. At 29.97 fps a 33 ms period of 176400
  // B/s is 5821.2 bytes, and the next multiple of 4 is 5824.
  UINT chunkBytes;
  // The slots of the sound buffer, which are the whole frames in a second: 29 for 29.97 fps.
  UINT slots;
};

class ChunkSize : public SoundPlayerTest, public testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkSize, IsOneTimerPeriodOfWholeSamplesAndChunkFourFollowsChunkThree) {
  const ChunkCase& c = GetParam();
  sound_.open();
  SoundPlayerProbe player(soundClip(c.clip, "chunks").c_str(), directDraw(), sound_.get(), TRUE);
  EXPECT_EQ(player.m_nChunkBytes, c.chunkBytes) << c.name;
  EXPECT_EQ(player.m_nSoundSlots, c.slots) << c.name;

  ASSERT_EQ(player.Start(), TRUE) << c.name;
  for (int tick = 1; tick <= 4; ++tick) clock_->advance(periodOf(player));
  // Tick 4 wrote chunk 4 into slot 4: bytes 4B to 5B - 1 of the sound.
  const std::size_t block = std::size_t(c.clip.channels) * c.clip.bitsPerSample / 8;
  const std::uint64_t samples = c.chunkBytes / block;
  const testsupport::Bytes expected = countedSound(c.clip, 4 * samples, 5 * samples);
  const std::vector<BYTE> slot = player.slotBytes(4);
  ASSERT_EQ(slot.size(), expected.size()) << c.name;
  EXPECT_EQ(std::memcmp(slot.data(), expected.data(), slot.size()), 0) << c.name;
  player.Stop();
}

// The tests are named by index because the case names contain spaces, slashes and dots, which are
// not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(
    Rates, ChunkSize,
    testing::Values(
        ChunkCase{"800 B/s at 25 fps", {.rate = 25, .channels = 1, .samplesPerSecond = 400}, 32,
                  25},
        ChunkCase{"900 B/s at 24 fps", {.rate = 24, .channels = 1, .samplesPerSecond = 450}, 38,
                  24},
        ChunkCase{"16-bit stereo 44.1 kHz at 25 fps", {.rate = 25}, 7056, 25},
        ChunkCase{"16-bit stereo 44.1 kHz at 29.97 fps", {.rate = 30000, .scale = 1001}, 5824, 29},
        ChunkCase{"8-bit mono 11.025 kHz at 15 fps",
                  {.rate = 15, .channels = 1, .samplesPerSecond = 11025, .bitsPerSample = 8},
                  739, 15}),
    [](const auto& info) { return std::to_string(info.index); });

struct LagCase {
  const char* name;
  DWORD initialFrames;
  DWORD soundScale;
  LONG lag;
  // Ticks 1, 2, ...: the sound heard by the first tick's picture is still
  // frame 0's (the buffer's start latency), then one frame a tick.
  std::vector<LONG> shownAfterTicks;
  DWORD decodedByThen;  // frame 0 at Start, then each frame shown once
};

class Lag : public SoundPlayerTest, public testing::WithParamInterface<LagCase> {};

TEST_P(Lag, HoldsThePictureBackByTheInitialFrames) {
  const LagCase& c = GetParam();
  const SoundClipSpec clip{.frames = 8, .initialFrames = c.initialFrames,
                           .soundScale = c.soundScale};
  sound_.openFor(clip);
  SoundPlayerProbe player(soundClip(clip, "lag").c_str(), directDraw(), sound_.get(), TRUE);
  EXPECT_EQ(player.m_nFrameLag, c.lag) << c.name << ": known before the timer runs";
  ASSERT_EQ(player.Start(), TRUE) << c.name;
  EXPECT_EQ(player.decodedFrame(), 0) << c.name << ": after Start";
  for (std::size_t t = 0; t < c.shownAfterTicks.size(); ++t) {
    clock_->advance(periodOf(player));
    EXPECT_EQ(player.decodedFrame(), c.shownAfterTicks[t]) << c.name << ": tick " << t + 1;
  }
  EXPECT_EQ(player.Counts().nFramesDecoded.load(), c.decodedByThen) << c.name;
  player.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    InitialFrames, Lag,
    testing::Values(LagCase{"none", 0, 1, 0, {0, 1, 2, 3, 4}, 5},
                    LagCase{"three frames", 3, 1, 3, {0, 0, 0, 0, 1, 2}, 4},
                    LagCase{"three samples of a 4-byte scale", 3, 4, 0, {0, 1, 2, 3}, 4},
                    LagCase{"a scale of 0", 3, 0, 0, {0, 1, 2, 3}, 4},
                    LagCase{"beyond the whole picture", 0xFFFFFFFF, 1, 8, {0, 0, 0}, 1}),
    [](const auto& info) { return std::to_string(info.index); });

struct CodedCase {
  const char* name;
  const char* encoding;  // ffmpeg's output options
  const char* encoder;   // skip unless ffmpeg has it
  DWORD lag;             // frames, as the sound stream's initial frames
};

void PrintTo(const CodedCase& c, std::ostream* out) { *out << c.name; }

class CodedClips : public SoundPlayerTest, public testing::WithParamInterface<CodedCase> {};

// A decoder that holds pictures back for its B-frames is fed ahead, so that
// the picture of each tick is the frame it asks for, and drained before the
// restart, so that the last frames show; after the restart, and after the
// lag, frame 0 is decoded afresh.
TEST_P(CodedClips, ShowEveryFrameAsFfmpegDecodesItAtTheTickThatAsksForIt) {
  const CodedCase& c = GetParam();
  if (!vcmtest::ffmpegHasEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder;
  constexpr int kWidth = 64, kHeight = 48, kFrames = 12;
  const vcmtest::TempDir dir;
  const auto coded = vcmtest::ffmpegClip(dir, c.encoding, kWidth, kHeight, kFrames);
  const auto expected = vcmtest::ffmpegPictures(coded, vcmtest::k32, kWidth, kHeight);
  const vcmtest::VideoStream video = vcmtest::readVideoStream(coded);
  ASSERT_EQ(expected.size(), std::size_t(kFrames));
  const SoundClipSpec clip{.frames = kFrames, .initialFrames = c.lag, .soundScale = 1,
                           .codedVideo = &video};
  sound_.openFor(clip);
  SoundPlayerProbe player(soundClip(clip, "coded").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.m_nFrameLag, LONG(c.lag));

  // Start decodes frame 0; then each tick asks for the frame heard less the
  // lag, and none while that is negative.
  LONG asked = 0;
  std::vector<LONG> shown;  // each frame once, in the order the ticks asked for them
  const auto expectTheFrameAskedFor = [&](const std::string& when) {
    if (player.m_nFrame >= player.m_nFrameLag) asked = player.m_nFrame - player.m_nFrameLag;
    auto surface = target(kWidth, kHeight);
    player.BltFastTo(0, 0, surface.get());
    EXPECT_GE(vcmtest::psnr(pictureBytes(surface.get(), kWidth, kHeight),
                            expected[std::size_t(asked)], vcmtest::k32),
              45)
        << "frame " << asked << " " << when;
    if (shown.empty() || shown.back() != asked) shown.push_back(asked);
  };
  ASSERT_EQ(player.Start(), TRUE);
  expectTheFrameAskedFor("after Start");
  // Until the second pass asks for its frame 0.
  for (int tick = 1; player.Counts().nPasses == 0 || player.m_nFrame < player.m_nFrameLag;
       ++tick) {
    ASSERT_LT(tick, 3 * kFrames) << "no second pass";
    clock_->advance(periodOf(player));
    expectTheFrameAskedFor("after tick " + std::to_string(tick));
  }
  std::vector<LONG> wanted(std::size_t(kFrames - LONG(c.lag)));
  std::iota(wanted.begin(), wanted.end(), 0);
  wanted.push_back(0);  // the second pass's
  EXPECT_EQ(shown, wanted);
  player.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodedClips,
    testing::Values(CodedCase{"mpeg4_b_frames", "-c:v mpeg4 -bf 3 -vtag XVID", "mpeg4", 0},
                    CodedCase{"mpeg4_b_frames_lag_2", "-c:v mpeg4 -bf 3 -vtag XVID", "mpeg4", 2},
                    CodedCase{"h264_b_frames", "-c:v libx264 -bf 3 -pix_fmt yuv420p", "libx264", 0},
                    CodedCase{"h264_b_frames_lag_2", "-c:v libx264 -bf 3 -pix_fmt yuv420p",
                              "libx264", 2}),
    [](const testing::TestParamInfo<CodedCase>& info) { return std::string(info.param.name); });

// Slot written, chunk it holds and frame shown after one tick.
struct Moment {
  UINT slot;
  // As chunkIn gives it: -1 for silence.
  long chunk;
  LONG frame;
  friend bool operator==(const Moment&, const Moment&) = default;
};

// Lets a failed comparison of the two sequences print readable moments. It must stay in the
// namespace of Moment for the test library to find it.
std::ostream& operator<<(std::ostream& out, const Moment& m) {
  return out << "{slot " << m.slot << ", chunk " << m.chunk << ", frame " << m.frame << "}";
}

TEST_F(SoundPlayerTest, WritesAndDecodesMomentByMomentThroughTheEndAndTheRestart) {
  const SoundClipSpec clip{.frames = 10};
  sound_.openFor(clip);
  RecordingPlayer player(soundClip(clip, "ten").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  EXPECT_EQ(chunkIn(clip, player.slotBytes(0)), 0) << "Start writes frame 0's sound into slot 0";
  EXPECT_EQ(player.decodedFrame(), 0);

  while (player.ticks().size() < 15) clock_->advance(periodOf(player));
  std::vector<Moment> seen;
  for (const TickSeen& tick : player.ticks())
    seen.push_back({tick.slotWritten, chunkIn(clip, tick.slot), tick.frameShown});
  seen.resize(15);
  const std::vector<Moment> expected{
      // Tick t writes chunk t into slot t; the picture is the frame whose
      // sound is heard when it reaches the screen, which the buffer's start
      // latency puts a tick behind.
      {1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 4, 3}, {5, 5, 4}, {6, 6, 5}, {7, 7, 6}, {8, 8, 7},
      // Tick 9 wrote the last chunk; nothing more is written until the
      // buffer has played it, while the last frame shows.
      {9, 9, 8}, {9, 9, 9}, {9, 9, 9},
      // Then the restart wrote chunk 0 into slot 0 and decoded frame 0.
      {0, 0, 0},
      {1, 1, 0}, {2, 2, 1}, {3, 3, 2}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(chunkIn(clip, player.slotBytes(9)), -1) << "the last chunk, silenced once it played";
  player.Stop();
}

TEST_F(SoundPlayerTest, AClipOfOneSecondRestartsInSlotZero) {
  const SoundClipSpec clip{.frames = 25};
  sound_.openFor(clip);
  RecordingPlayer player(soundClip(clip, "second").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  while (player.ticks().size() < 29) clock_->advance(periodOf(player));
  const std::vector<TickSeen> ticks = player.ticks();
  EXPECT_EQ(ticks[23].slotWritten, 24u) << "the last chunk in the last slot";
  EXPECT_EQ(chunkIn(clip, ticks[23].slot), 24);
  EXPECT_EQ(ticks[23].frameShown, 23);
  EXPECT_EQ(ticks[24].frameShown, 24);
  // Three ticks more, as for any clip at this rate, until slot 24 has played.
  EXPECT_EQ(ticks[26].slotWritten, 0u) << "the restart writes slot 0";
  EXPECT_EQ(chunkIn(clip, ticks[26].slot), 0);
  EXPECT_EQ(ticks[26].frameShown, 0);
  EXPECT_EQ(chunkIn(clip, ticks[27].slot), 1) << "then chunk 1 into slot 1, once";
  player.Stop();
}

// The parameter is the bits per sample, because the byte that means silence depends on it.
class PastTheTrack : public SoundPlayerTest, public testing::WithParamInterface<WORD> {};

TEST_P(PastTheTrack, SlotsPlaySilenceNotWhatTheyHeldASecondEarlier) {
  // Five slots at 5 fps; the track ends after frame 7, so tick 9 writes
  // chunk 9, of which there is no sound, into slot 4, which held chunk 4.
  const SoundClipSpec clip{.rate = 5, .frames = 12, .channels = 1, .samplesPerSecond = 8000,
                           .bitsPerSample = GetParam(), .soundFrames = 8};
  sound_.openFor(clip);
  SoundPlayerProbe player(soundClip(clip, "short").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  for (int tick = 1; tick <= 4; ++tick) clock_->advance(periodOf(player));
  const std::uint64_t samples = player.m_nChunkBytes / (GetParam() / 8);
  const testsupport::Bytes chunk4 = countedSound(clip, 4 * samples, 5 * samples);
  const std::vector<BYTE> held = player.slotBytes(4);
  ASSERT_TRUE(held.size() == chunk4.size() &&
              std::memcmp(held.data(), chunk4.data(), held.size()) == 0);
  for (int tick = 5; tick <= 9; ++tick) clock_->advance(periodOf(player));
  const BYTE silence = GetParam() == 8 ? 0x80 : 0x00;
  const std::vector<BYTE> slot = player.slotBytes(4);
  EXPECT_EQ(std::count(slot.begin(), slot.end(), silence), std::ptrdiff_t(slot.size()));
  EXPECT_EQ(player.Counts().nSilenceBytes.load(), 2 * std::uint64_t(player.m_nChunkBytes))
      << "chunks 8 and 9";
  player.Stop();
}

INSTANTIATE_TEST_SUITE_P(Bits, PastTheTrack, testing::Values(WORD(8), WORD(16)),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

TEST_F(SoundPlayerTest, FailuresGiveTheirMessageAndReleaseEverythingOnce) {
  struct Case {
    const char* name;
    std::function<std::filesystem::path()> file;
    // Runs after the file is written and older faults are cleared, so that the fault armed here
    // meets the player's calls.
    std::function<void()> before;
    std::string message;
  };
  const auto videoOnly = [&] {
    const auto path = file("video_only.avi");
    const BITMAPINFOHEADER picture = testsupport::bitmapHeader(4, 2, 32);
    testsupport::AviWriter avi;
    const int video = avi.addStream(testsupport::videoStream(picture, {.rate = 25}));
    for (int n = 0; n < 3; ++n) avi.addChunk(video, testsupport::uncompressedFrame(picture, n));
    avi.build().save(path);
    return path;
  };
  // A clip whose sound format is `wave`, stored in `formatBytes` bytes.
  const auto withSound = [&](const char* name, WAVEFORMATEX wave, std::size_t formatBytes,
                             DWORD videoRate, DWORD videoScale) {
    const auto path = file(std::string(name) + ".avi");
    const BITMAPINFOHEADER picture = testsupport::bitmapHeader(4, 2, 32);
    testsupport::AviWriter avi;
    const int video =
        avi.addStream(testsupport::videoStream(picture, {.scale = videoScale, .rate = videoRate}));
    const int sound = avi.addStream(testsupport::soundStream(wave, {}, formatBytes));
    for (int n = 0; n < 3; ++n) {
      avi.addChunk(video, testsupport::uncompressedFrame(picture, n));
      avi.addChunk(sound, testsupport::patternBytes(400, n));
    }
    avi.build().save(path);
    return path;
  };
  const WAVEFORMATEX pcm = testsupport::pcmFormat(2, 44100, 16);
  WAVEFORMATEX compressed = pcm;
  compressed.wFormatTag = 0x55;
  WAVEFORMATEX noBlock = pcm;
  noBlock.nBlockAlign = 0;
  WAVEFORMATEX overflowing = pcm;
  // At 1000 fps the period is 1 ms, so a chunk is 4294967.295 bytes, rounded up to 4294968. A
  // thousand slots of it make 4294968000 bytes, just over the 4294967295 that 32 bits hold.
  overflowing.nAvgBytesPerSec = 0xFFFFFFFF;
  const std::string noSound = "Soundstream in AVI-File not found";
  const std::string noInit = "InitSound failed for AVI-File";
  // Two cases need their rates or counts explained. A rate of 1 over a scale of 2 is half a frame
  // a second, which leaves no whole slot. The faults on AVIStreamReadFormat depend on the order of
  // the player's calls: 3 meets the query for the size and 4 the read that follows, so another
  // call before them would shift both numbers.
  const std::vector<Case> cases{
      {"no sound stream", videoOnly, [] {}, noSound},
      {"a compressed sound format", [&] { return withSound("mp3", compressed, 18, 25, 1); },
       [] {}, noInit},
      {"a format shorter than PCM's", [&] { return withSound("short", pcm, 14, 25, 1); }, [] {},
       noInit},
      {"no block size", [&] { return withSound("noblock", noBlock, 18, 25, 1); }, [] {}, noInit},
      {"under one frame a second", [&] { return withSound("slow", pcm, 18, 1, 2); }, [] {},
       noInit},
      {"a buffer size past 32 bits", [&] { return withSound("huge", overflowing, 16, 1000, 1); },
       [] {}, noInit},
      {"the size of the format unreadable", [&] { return withSound("fmt1", pcm, 18, 25, 1); },
       [] { platform::faults::inject("AVIStreamReadFormat", 3, AVIERR_FILEREAD); }, noInit},
      {"the format unreadable", [&] { return withSound("fmt2", pcm, 18, 25, 1); },
       [] { platform::faults::inject("AVIStreamReadFormat", 4, AVIERR_FILEREAD); }, noInit},
      {"the buffer refused", [&] { return withSound("refused", pcm, 18, 25, 1); },
       [] { platform::faults::inject("IDirectSound::CreateSoundBuffer", 1, DSERR_OUTOFMEMORY); },
       noInit},
  };
  sound_.open();
  for (const Case& c : cases) {
    const auto path = c.file();
    platform::faults::clear();
    c.before();
    // A class whose constructor throws never has its own destructor run, so the constructor must
    // give back what it took. Equal counts before and after show that nothing was left open and
    // nothing released twice.
    const int initsBefore = platform::avifile::initCount();
    const int streamsBefore = platform::avifile::openStreamCount();
    try {
      SoundPlayerProbe player(path.c_str(), directDraw(), sound_.get(), TRUE);
      ADD_FAILURE() << c.name << ": constructed";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(platform::avifile::initCount(), initsBefore) << c.name << ": the library reference";
    EXPECT_EQ(platform::avifile::openStreamCount(), streamsBefore) << c.name << ": streams";
  }
}

TEST_F(SoundPlayerTest, StopLetsTheBufferPlayThirtyMillisecondsThenEndsSoundAndTimer) {
  const SoundClipSpec clip{.frames = 10};
  sound_.openFor(clip);
  SoundPlayerProbe player(soundClip(clip, "stop").c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(periodOf(player));
  // Read from the platform's clock, on which Stop waits, and not from real time.
  const auto before = platform::currentClock().now();
  EXPECT_EQ(player.Stop(), TRUE);
  EXPECT_GE(platform::currentClock().now() - before, platform::ClockTime(30ms));
  EXPECT_EQ(player.m_bPlaying.load(), FALSE);
  // Killing a timer succeeds only while it is armed, so the error is the proof that Stop has
  // already ended it.
  EXPECT_EQ(timeKillEvent(player.m_nTimerId), MMSYSERR_INVALPARAM) << "a timer is still armed";
  // Starts with all bits set, so that a status left unwritten would count as playing.
  DWORD status = ~0u;
  ASSERT_EQ(player.m_pSoundBuffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
}

// Stop on the UI thread while the timer thread restarts, in real time: a
// clip of two frames at 100 fps restarts every 30 ms.
class StopRace : public PlayerTest {
 protected:
  SoundDevice sound_;
};

TEST_F(StopRace, StopRacingARestartLeavesNoTickAndNoTimer) {
  const SoundClipSpec clip{.rate = 100, .frames = 2};
  sound_.openFor(clip);
  const auto path = file("race.avi");
  writeSoundClip(clip, path);
  // The fixed seed gives the same delays on each run, though the threads' timing still varies.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    RecordingPlayer player(path.c_str(), directDraw(), sound_.get(), TRUE);
    ASSERT_EQ(player.Start(), TRUE);
    // From 0 to just under 40 ms, longer than the 30 ms between restarts, so that over the rounds
    // Stop can fall at any point of the cycle, the restart included.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    player.Stop();
    const std::size_t ticks = player.ticks().size();
    EXPECT_EQ(timeKillEvent(player.m_nTimerId), MMSYSERR_INVALPARAM) << "round " << round;
    // Longer than the 10 ms period, so a timer that survived Stop would have ticked by now and
    // lengthened the list.
    std::this_thread::sleep_for(15ms);
    EXPECT_EQ(player.ticks().size(), ticks) << "round " << round << ": a tick after Stop";
  }
}

}  // namespace
}  // namespace playertest
