// The program's sound when its clocks part, in real time with the real
// sound server: the whole process held (SIGSTOP) and continued, and a file
// with sound opened once the sound device has been closed for idleness.
// What reaches the sink is the track in order: silence where it had to be,
// never a piece of sound from an earlier or a later place.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/e2e/clips.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/sound_analysis.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;             // the sound server's, and the clips'
constexpr std::size_t kPiece = kRate / 10;  // the recording is placed 100 ms at a time
constexpr double kSilent = 64;           // below this a sample is silence
constexpr std::size_t kSilentRun = 48;   // a millisecond of it is no noise but silence
// A device period: how far the sound server or the device may move the
// track on beyond the silence they played, as they keep pace.
constexpr std::ptrdiff_t kPaceSlack = kRate / 100;

// How many of frames [begin, end) lie in runs of silence a millisecond or
// longer: silence, not noise that passes through zero.
std::size_t silentFrames(const Signal& signal, std::size_t begin, std::size_t end) {
  std::size_t run = 0;
  std::size_t silent = 0;
  for (std::size_t n = begin; n < end; ++n) {
    run = std::abs(signal[n]) < kSilent ? run + 1 : 0;
    if (run == kSilentRun) silent += kSilentRun;
    if (run > kSilentRun) ++silent;
  }
  return silent;
}

// Where each piece of a recording lies in the track: the recording's frame
// less the track's, found near where the piece before it lay.
struct Placed {
  std::size_t at;          // the piece's first frame in the recording
  std::ptrdiff_t offset;   // recording frame less track frame
  double correlation;
};

std::vector<Placed> placePieces(const Signal& recorded, const Signal& track, std::size_t from,
                                std::size_t to) {
  std::vector<Placed> placed;
  for (std::size_t at = from; at + kPiece <= std::min(to, recorded.size()); at += kPiece) {
    // A piece that sound starts or stops in is placed by its neighbours.
    if (silentFrames(recorded, at, at + kPiece) > 0) continue;
    const Signal piece(recorded.begin() + std::ptrdiff_t(at),
                       recorded.begin() + std::ptrdiff_t(at + kPiece));
    const Alignment found = align(track, piece);  // where the piece lies in the track
    placed.push_back({at, std::ptrdiff_t(at) - found.offset,
                      correlationAt(recorded, track, std::ptrdiff_t(at) - found.offset, at,
                                    at + kPiece)});
  }
  return placed;
}

// Every piece is the track, and each one lies no earlier in the track than
// the one before it, nor further back than the silence recorded between
// them allows: where the sound ran dry (the program held, or the sound
// server kept waiting on a loaded machine) the server played silence, and
// the track must go on from where it was, not from a second ago.
void expectInOrder(const Signal& recorded, const std::vector<Placed>& placed) {
  ASSERT_FALSE(placed.empty()) << "no sound at all";
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    EXPECT_GT(p.correlation, 0.95) << "the piece at recorded frame " << p.at << " is not the track";
    if (i == 0) continue;
    const std::ptrdiff_t moved = p.offset - placed[i - 1].offset;
    const auto silence = std::ptrdiff_t(silentFrames(recorded, placed[i - 1].at, p.at));
    // A frame more or less where the sound server or the device keep pace.
    EXPECT_GE(moved, -kRate / 500) << "at recorded frame " << p.at << ": sound from earlier on";
    EXPECT_LE(moved, silence + kPaceSlack) << "at recorded frame " << p.at
                                           << ": sound from a second ago, after " << silence
                                           << " frames of silence";
  }
}

class Stalls : public testing::Test {
 protected:
  // Each test's artifacts in a folder of its own: the tests run at once.
  Stalls() : desktop_(24, testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  std::filesystem::path clip(const std::string& name, const ClipSpec& spec) {
    const auto path = desktop_.file(name);
    writeClip(path, spec);
    return path;
  }
  Desktop desktop_;
};

TEST_F(Stalls, TheWholeProgramHeldFor300MsGoesOnWithTheTrackInOrder) {
  const ClipSpec music{.frames = 250, .sound = ClipSpec::Sound::noise};  // ten seconds
  const auto path = clip("music.avi", music);
  auto recording = desktop_.sound().record();
  desktop_.openFile(path);
  std::this_thread::sleep_for(3s);
  const pid_t pid = desktop_.program().pid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  std::this_thread::sleep_for(300ms);
  const auto continued = Clock::now();
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  std::this_thread::sleep_for(3s);
  recording->stop();
  recording->saveWav(desktop_.session().artifacts() / "stall.wav");

  const Signal recorded = channelOf(recording->samples(), 2, 0);
  const Signal track = channelOf(soundTrack(music), 2, 0);
  const auto resumedAt = std::size_t(std::max(0.0, recording->frameAt(continued)));
  const std::size_t soundAgain = [&] {
    std::size_t at = resumedAt;
    while (at < recorded.size() && std::abs(recorded[at]) < kSilent) ++at;
    return at;
  }();
  std::printf("[ stall    ] sound again %.1f ms after SIGCONT\n",
              double(soundAgain - resumedAt) * 1000 / kRate);
  EXPECT_LT(soundAgain - resumedAt, std::size_t(kRate / 5)) << "sound goes on within 200 ms";
  // Before the stall and after it, the track in order; across it, silence.
  expectInOrder(recorded, placePieces(recorded, track, 0, recorded.size()));
}

TEST_F(Stalls, AFileWithSoundAfterTheDeviceWentIdlePlaysItsTrackInOrder) {
  const ClipSpec pictures{.width = 96, .height = 72, .frames = 50};
  const ClipSpec music{.frames = 50, .sound = ClipSpec::Sound::noise};  // two seconds
  const auto silentPath = clip("pictures.avi", pictures);
  const auto musicPath = clip("music.avi", music);
  const Signal track = channelOf(soundTrack(music), 2, 0);
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    desktop_.openFile(silentPath);
    // Two idle checks of half a second: the device is closed by then.
    std::this_thread::sleep_for(1200ms);
    auto recording = desktop_.sound().record();
    desktop_.openFile(musicPath);
    std::this_thread::sleep_for(1700ms);
    recording->stop();
    const Signal recorded = channelOf(recording->samples(), 2, 0);
    const std::vector<Placed> placed = placePieces(recorded, track, 0, recorded.size());
    expectInOrder(recorded, placed);
    if (HasFailure()) {
      recording->saveWav(desktop_.session().artifacts() / "idle-start.wav");
      break;
    }
  }
}

}  // namespace
