// A started player: frame 0 at once, one frame per tick, the end of the
// stream with and without looping, frames that do not decode, a real codec,
// and stopping, also while a tick runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "player_fixture.h"

namespace playertest {
namespace {

using namespace std::chrono_literals;

// The player keeps its period as a plain count of milliseconds; as a duration it can be passed to
// the manual clock and multiplied.
std::chrono::milliseconds periodOf(const PlayerProbe& player) {
  return std::chrono::milliseconds(player.m_nFramePeriod);
}

TEST_F(ManualClockTest, ShowsBlackUntilStartThenFrameZeroAtOnceThenOneFramePerTick) {
  const ClipSpec spec{.frames = 4};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  EXPECT_EQ(frameDrawn(player, spec), -1) << "before Start";

  ASSERT_EQ(player.Start(), TRUE);
  EXPECT_EQ(frameDrawn(player, spec), 0) << "right after Start, before any tick";
  for (int tick = 1; tick <= 3; ++tick) {
    // Advancing the manual clock runs the tick that falls due before it returns, so the checks
    // below need no waiting.
    clock_->advance(periodOf(player));
    EXPECT_EQ(player.m_nFrame, tick) << "after tick " << tick;
    EXPECT_EQ(frameDrawn(player, spec), tick) << "after tick " << tick;
  }
  player.Stop();
}

// Counter and shown frame are listed separately because they part at the end of a stream without
// looping: the third tick of three frames is {3, 2}, the counter past the end and the last picture
// still up.
struct EndCase {
  // Also becomes part of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  int frames;
  BOOL loop;
  // After each tick: the frame counter, and the frame shown (-1: black).
  std::vector<std::pair<LONG, int>> ticks;
};

// GoogleTest finds this function by its name and prints the case's name in place of the raw
// struct.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndOfStream : public ManualClockTest, public testing::WithParamInterface<EndCase> {};

TEST_P(EndOfStream, CountsAndShowsFramesTickByTick) {
  const EndCase& c = GetParam();
  const ClipSpec spec{.frames = c.frames};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), c.loop);
  ASSERT_EQ(player.Start(), TRUE) << c.name;
  // A stream without frames still starts, but the picture stays black.
  EXPECT_EQ(frameDrawn(player, spec), c.frames > 0 ? 0 : -1) << c.name << ": after Start";

  for (std::size_t t = 0; t < c.ticks.size(); ++t) {
    clock_->advance(periodOf(player));
    EXPECT_EQ(player.m_nFrame, c.ticks[t].first) << c.name << ": counter after tick " << t + 1;
    EXPECT_EQ(frameDrawn(player, spec), c.ticks[t].second) << c.name << ": shown after tick " << t + 1;
  }
  // Reaching the end does not clear the flag, even without looping.
  EXPECT_EQ(player.m_bPlaying, TRUE) << c.name << ": playing until Stop";
  player.Stop();
}

// With three frames looping, the counter goes 1, 2 and back to 0; with one frame every tick wraps
// to 0. With no frames there is nothing to wrap to, so the counter climbs although looping is on,
// and the picture stays black.
INSTANTIATE_TEST_SUITE_P(
    Streams, EndOfStream,
    testing::Values(
        EndCase{"looping_wraps_to_frame_0", 3, TRUE, {{1, 1}, {2, 2}, {0, 0}, {1, 1}, {2, 2}, {0, 0}}},
        EndCase{"without_looping_counts_on_and_keeps_the_last_frame",
                3,
                FALSE,
                {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        EndCase{"one_frame_looping", 1, TRUE, {{0, 0}, {0, 0}, {0, 0}}},
        EndCase{"no_frames", 0, TRUE, {{1, -1}, {2, -1}, {3, -1}}}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The stream holds a whole frame, a half, an empty one and a whole one. Two failures in a row must
// neither stop the ticks nor disturb frame 0, and frame 3 must then appear on its own tick.
TEST_F(ManualClockTest, AFrameThatDoesNotDecodeLeavesThePictureAsItWas) {
  const ClipSpec spec{.frames = 4};
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(spec.width, spec.height, 32);
  testsupport::AviWriter avi;
  const int video = avi.addStream(testsupport::videoStream(picture));
  avi.addChunk(video, codedFrame(picture, 0));
  // Half a frame: decoded as if whole, it would show frame 1 over frame 0.
  Bytes half = codedFrame(picture, 1);
  half.resize(half.size() / 2);
  avi.addChunk(video, half);
  avi.addChunk(video, {});  // a frame of no bytes
  avi.addChunk(video, codedFrame(picture, 3));
  const auto path = file("gaps.avi");
  avi.build().save(path);

  PlayerProbe player(path.c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  const int expected[] = {0, 0, 3};  // after the half frame, the empty one, frame 3
  for (int tick = 1; tick <= 3; ++tick) {
    clock_->advance(periodOf(player));
    EXPECT_EQ(frameDrawn(player, spec), expected[tick - 1]) << "after tick " << tick;
  }
  player.Stop();
}

struct FfmpegClipCase {
  const char* name;
  const char* encoding;  // ffmpeg's output options
  const char* encoder;   // skip unless ffmpeg has it
  int frames;
  // Played as a stream too heavy for one thread.
  bool onFrameThreads = false;
};

void PrintTo(const FfmpegClipCase& c, std::ostream* out) { *out << c.name; }

class FfmpegClips : public ManualClockTest, public testing::WithParamInterface<FfmpegClipCase> {};

// Each picture at its frame's own tick, the last ones too, and again in the
// second pass: a decoder that holds pictures back for its B-frames or its
// frame threads is fed ahead and drained at the end.
TEST_P(FfmpegClips, PlayEveryFrameAsFfmpegDecodesItAtItsTickThroughTwoPasses) {
  const FfmpegClipCase& c = GetParam();
  if (!vcmtest::ffmpegHasEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder;
  constexpr int kWidth = 64, kHeight = 48;
  const auto path = file("clip.avi");
  vcmtest::runFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=15 -frames:v " +
                     std::to_string(c.frames) + " " + c.encoding + " '" + path.string() + "'");
  const auto expected = vcmtest::ffmpegPictures(path, vcmtest::k32, kWidth, kHeight);
  ASSERT_EQ(expected.size(), std::size_t(c.frames));
  const auto played = playedPictures(
      path, kWidth, kHeight, 2 * c.frames,
      c.onFrameThreads ? std::optional(vcmtest::kHeavyFramePeriodMicroseconds) : std::nullopt);
  ASSERT_EQ(played.size(), 2 * expected.size());
  for (std::size_t n = 0; n < played.size(); ++n) {
    // The same decoder and conversion: only rounding may differ.
    EXPECT_GE(vcmtest::psnr(played[n], expected[n % expected.size()], vcmtest::k32), 45)
        << "tick " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, FfmpegClips,
    testing::Values(FfmpegClipCase{"mpeg4", "-c:v mpeg4 -vtag XVID", "mpeg4", 4},
                    FfmpegClipCase{"mpeg4_b_frames", "-c:v mpeg4 -bf 3 -vtag XVID", "mpeg4", 10},
                    FfmpegClipCase{"h264_b_frames", "-c:v libx264 -bf 3 -pix_fmt yuv420p",
                                   "libx264", 10},
                    // Up to 8 frame threads: up to 7 more pictures held back.
                    FfmpegClipCase{"mpeg4_b_frames_frame_threads", "-c:v mpeg4 -bf 3 -vtag XVID",
                                   "mpeg4", 12, true},
                    FfmpegClipCase{"h264_b_frames_frame_threads",
                                   "-c:v libx264 -bf 3 -pix_fmt yuv420p", "libx264", 12, true}),
    [](const testing::TestParamInfo<FfmpegClipCase>& info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, PlaysAPaletteThatChangesInTheColoursFfmpegShows) {
  // Eight frames take in both palette changes: frames 0 and 1 use the first table, 2 to 4 the
  // partly changed one, and 5 to 7 the full replacement.
  constexpr int kWidth = 16, kHeight = 8, kFrames = 8;
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(kWidth, kHeight, 8);
  std::vector<Bytes> frames;
  for (int n = 0; n < kFrames; ++n) frames.push_back(testsupport::uncompressedFrame(picture, n));
  const vcmtest::TempDir dir;
  const auto path = vcmtest::paletteChangingClip(dir, picture, frames);
  const auto expected = vcmtest::ffmpegPictures(path, vcmtest::k32, kWidth, kHeight);
  const auto played = playedPictures(path, kWidth, kHeight, kFrames);
  ASSERT_EQ(expected.size(), played.size());
  for (std::size_t n = 0; n < played.size(); ++n) {
    // Compared exactly, but only by colour: colourChannels leaves out the fourth byte of each
    // pixel.
    EXPECT_EQ(vcmtest::colourChannels(played[n], vcmtest::k32),
              vcmtest::colourChannels(expected[n], vcmtest::k32))
        << "frame " << n;
  }
}

// A size of picture that people use, well inside the largest accepted.
TEST_F(ManualClockTest, PlaysAHuffyuvPictureOf4096By4096) {
  const auto path = file("huffyuv_4096.avi");
  vcmtest::runFfmpeg("-f lavfi -i color=c=0x204080:size=4096x4096 -frames:v 1 -c:v huffyuv "
                     "-pix_fmt yuv422p '" + path.string() + "'");
  PlayerProbe player(path.c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  // Start alone decodes the single frame; the clock is not advanced in this test.
  EXPECT_EQ(player.Counts().nFramesDecoded, 1u);
  auto surface = target(16, 16);
  player.BltFastTo(0, 0, surface.get());
  // The clip is one flat colour, so a single pixel from the middle of the target stands for the
  // whole picture.
  const std::uint32_t pixel = colourBits(display_, ddraw_test::read(surface.get()).at(8, 8));
  // Allows 3 steps either way for the trip through YUV and the display format. Adding on both
  // sides avoids an unsigned subtraction that would wrap: 0x1E against 0x20 passes as 33 >= 32 and
  // 30 <= 35.
  const auto near = [](std::uint32_t got, std::uint32_t want) { return got + 3 >= want && got <= want + 3; };
  EXPECT_TRUE(near(pixel >> 16, 0x20) && near(pixel >> 8 & 0xFF, 0x40) && near(pixel & 0xFF, 0x80))
      << "the picture shows 0x" << std::hex << pixel << ", not about 0x204080";
  player.Stop();
}

TEST_F(ManualClockTest, AfterStopATickReturnsMinusOneAndChangesNothing) {
  const ClipSpec spec{.frames = 4};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  clock_->advance(periodOf(player));
  ASSERT_EQ(frameDrawn(player, spec), 1);

  EXPECT_EQ(player.Stop(), TRUE);
  EXPECT_EQ(player.m_bPlaying, FALSE);
  // Tick and ReadFrame are called directly, standing for a call that was already on its way when
  // the player stopped. Both must be turned away, or the last check would find a later frame than
  // 1.
  EXPECT_EQ(player.Tick(), -1) << "a tick that still arrives";
  EXPECT_EQ(player.ReadFrame(2), 0);
  clock_->advance(periodOf(player) * 3);
  EXPECT_EQ(player.m_nFrame, 1) << "the counter moved after Stop";
  EXPECT_EQ(frameDrawn(player, spec), 1) << "a frame was decoded after Stop";
}

// A player whose ticks wait at a gate before they read their frame.
class GatedPlayer : public PlayerProbe {
 public:
  using PlayerProbe::PlayerProbe;

  // Reports its arrival and then waits for release(). The inner block drops the mutex before the
  // real read, so waiting and releasing never depend on decoding. The gate begins closed and the
  // test calls Start before anything can open it, so it relies on Start showing frame 0 without
  // passing through here.
  int ReadFrame(LONG nFrame) override {
    {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    }
    const int result = CAviPlayer::ReadFrame(nFrame);
    // Set only after the real read is over, so that a Stop returning too early would find it still
    // false.
    finished_ = true;
    return result;
  }

  bool waitUntilEntered() {
    std::unique_lock lock(mutex_);
    // The predicate also catches a tick that arrived before this call, and the time limit turns a
    // missing tick into a failure instead of a hang.
    return changed_.wait_for(lock, 30s, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    // Changed under the mutex so that a tick between testing the flag and falling asleep cannot
    // miss the wake-up. It stays set, so later reads pass straight through.
    released_ = true;
    changed_.notify_all();
  }
  bool finished() const { return finished_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both flags are guarded by mutex_; finished_ is atomic because it is read without the lock.
  bool entered_ = false;
  bool released_ = false;
  std::atomic<bool> finished_{false};
};

TEST_F(ManualClockTest, StopReturnsOnlyOnceARunningTickHasEnded) {
  const ClipSpec spec{.frames = 4};
  GatedPlayer player(codedClip(spec).c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  // The tick runs inside advance and stops at the gate, so advance needs a thread of its own or it
  // would block the test.
  std::thread ticker([&] { clock_->advance(periodOf(player)); });
  // Kept and asserted only after the joins: leaving the test here would destroy a joinable
  // std::thread, which ends the process.
  const bool entered = player.waitUntilEntered();

  std::atomic<bool> stopReturned{false};
  // Needs no atomic: only the stopper thread writes it, and it is read after that thread is
  // joined.
  bool tickEndedBeforeStopReturned = false;
  std::thread stopper([&] {
    player.Stop();
    tickEndedBeforeStopReturned = player.finished();
    stopReturned = true;
  });
  // Stop must still be waiting; on a slow machine this only finds less.
  std::this_thread::sleep_for(100ms);
  // Must be sampled before release(), because afterwards Stop is free to return. The release in
  // turn must precede the joins, as both threads wait on the held tick.
  const bool returnedEarly = stopReturned;
  player.release();
  stopper.join();
  ticker.join();

  ASSERT_TRUE(entered) << "no tick came";
  EXPECT_FALSE(returnedEarly) << "Stop returned while the tick was held";
  EXPECT_TRUE(tickEndedBeforeStopReturned) << "Stop returned before the tick ended";
  // Three more periods must leave the counter at 1, which is the held tick's own step.
  clock_->advance(periodOf(player) * 3);
  EXPECT_EQ(player.m_nFrame, 1) << "a tick came after Stop";
}

// Counts the ticks that ran to their end.
class CountingPlayer : public PlayerProbe {
 public:
  using PlayerProbe::PlayerProbe;
  int Tick() override {
    const int result = CAviPlayer::Tick();
    // Counted after the base call, so a tick still running is not included. The counter is atomic
    // because the timer ticks while the test thread reads it.
    ++ticks_;
    return result;
  }
  int ticks() const { return ticks_; }

 private:
  std::atomic<int> ticks_{0};
};

TEST_F(PlayerTest, PlaysOnTheRealClockAtOneMillisecondPerFrame) {
  // With periods of 1 ms the first tick may come while Start is still
  // decoding frame 0, and ticks run while pictures are being copied.
  const ClipSpec spec{.width = 320, .height = 240, .frames = 3, .rate = 1000};
  CountingPlayer player(codedClip(spec).c_str(), directDraw(), TRUE);
  // A rate of 1000 frames a second gives 1000 / 1000 = 1 ms.
  ASSERT_EQ(player.m_nFramePeriod, 1u);
  ASSERT_EQ(player.Start(), TRUE);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  int draws = 0, partialPictures = 0;
  // Draws as fast as it can while ticks decode, so a picture copied in the middle of an update
  // would show up as a negative frame number. The deadline ends the loop if the timer stalls.
  while (player.ticks() < 20 && std::chrono::steady_clock::now() < deadline) {
    ++draws;
    if (frameDrawn(player, spec) < 0) ++partialPictures;
  }
  player.Stop();
  // Read after Stop, which waits for a running tick, so this count is final.
  const int ticksAtStop = player.ticks();

  EXPECT_GE(ticksAtStop, 20) << "the timer ticked too seldom";
  EXPECT_EQ(partialPictures, 0) << "of " << draws << " pictures drawn, some were no whole frame";
  EXPECT_GE(frameDrawn(player, spec), 0) << "after Stop";
  // Room for about twenty more periods, enough for a timer that was still alive to show itself.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(player.ticks(), ticksAtStop) << "ticks after Stop";
}

}  // namespace
}  // namespace playertest
