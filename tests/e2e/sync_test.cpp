// Picture and sound in step as the screen and the sound server see them: a
// clip whose pictures flash white in the frames in which its track clicks,
// the screen grabbed with the time of each grab beside the recording, at 25
// and at 29.97 frames a second, at true colour and at hi-colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "tests/e2e/clips.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/sound_analysis.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

struct Rate {
  const char* name;
  DWORD rate;
  DWORD scale;
  int frames;  // about four seconds
  // Two a second, from the second second on: the window may still be busy
  // with the Open dialog's going in the first. Frames 12 apart fall on
  // other moments of the timer's and the window's beats.
  std::vector<int> flashes;
};

// Test names and messages show the rate by its name.
void PrintTo(const Rate& rate, std::ostream* out) { *out << rate.name; }

const Rate kRates[] = {
    {"25fps", 25, 1, 100, {25, 37, 49, 61, 73, 85}},
    {"29_97fps", 30000, 1001, 120, {30, 42, 54, 66, 78, 90, 102}},
};

// More than a loop of the clip holds, so that a restart is measured too;
// the recording goes on a while longer for the last flash's click.
constexpr std::size_t kFlashes = 14;
constexpr std::chrono::milliseconds kListenOn{500};
// Players people use keep picture and sound this close, on the whole.
constexpr double kOutOfStep = 15;
// A sanitizer's build runs the program several times slower, so its timing
// says nothing of the program's: there the clip plays for the memory checks,
// and the offsets are only printed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRunsAtItsOwnSpeed = false;
#else
constexpr bool kRunsAtItsOwnSpeed = true;
#endif

ClipSpec flashClip(const Rate& rate) {
  return {.picture = ClipSpec::Picture::flashes,
          .width = 80,
          .height = 60,
          .frames = rate.frames,
          .rate = rate.rate,
          .scale = rate.scale,
          .flashes = rate.flashes,
          .sound = ClipSpec::Sound::clicks,
          .soundRate = 44100,
          .channels = 1};
}

// The mean of the middle half of values in ascending order.
double middleHalfMean(const std::vector<double>& sorted) {
  const std::size_t quarter = sorted.size() / 4;
  double sum = 0;
  for (std::size_t i = quarter; i < sorted.size() - quarter; ++i) sum += sorted[i];
  return sum / double(sorted.size() - 2 * quarter);
}

bool white(const xsession::Image& patch) {
  return std::all_of(patch.xrgb.begin(), patch.xrgb.end(), [](std::uint32_t p) {
    return (p >> 16 & 0xFF) > 0xE0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0;
  });
}

// A flash seen on the screen: halfway between the grab that showed it and
// the one before, give or take half the time between the two.
struct Seen {
  Clock::time_point at;
  double uncertainMs;
};

// The flashes, until `count` have come or the session's timeout has passed.
std::vector<Seen> watchFlashes(const Desktop& desktop, const xsession::Rect& patch, std::size_t count) {
  std::vector<Seen> flashes;
  bool wasWhite = true;  // a flash counts from its first grab after a dark one
  Clock::time_point previous = Clock::now();
  const auto until = previous + desktop.session().timeout();
  while (flashes.size() < count && previous < until) {
    const bool isWhite = white(desktop.session().capture(patch));
    const auto now = Clock::now();
    if (isWhite && !wasWhite) flashes.push_back({previous + (now - previous) / 2, Ms(now - previous).count() / 2});
    wasWhite = isWhite;
    previous = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return flashes;
}

class PictureAndSound : public testing::TestWithParam<std::tuple<int, Rate>> {
 protected:
  PictureAndSound()
      : desktop_(depth(), std::string("sync-") + rate().name + "-depth" + std::to_string(depth())) {}
  int depth() const { return std::get<0>(GetParam()); }
  const Rate& rate() const { return std::get<1>(GetParam()); }

  Desktop desktop_;
};

}  // namespace

TEST_P(PictureAndSound, EachFlashOnTheScreenMeetsItsClickAtTheSoundServer) {
  const ClipSpec clip = flashClip(rate());
  const auto path = desktop_.file("flashes.avi");
  writeClip(path, clip);
  auto recording = desktop_.sound().record();
  desktop_.openFile(path);
  const auto opened = Clock::now();
  const auto seen = watchFlashes(
      desktop_, {clip.width / 2 - 4, desktop_.pictureTop() + clip.height / 2 - 4, 8, 8}, kFlashes);
  desktop_.shot("flashes");
  std::this_thread::sleep_for(kListenOn);
  recording->stop();

  const Signal recorded = channelOf(recording->samples(), 2, 0);
  std::vector<Clock::time_point> heard;
  for (std::size_t onset : clickOnsets(recorded, 8000, 48000 / 5)) {
    heard.push_back(recording->timeOf(double(onset)));
  }
  ASSERT_EQ(seen.size(), kFlashes) << "flashes on the screen";
  ASSERT_GE(heard.size(), kFlashes) << "clicks at the sound server";

  std::ofstream table(desktop_.session().artifacts() / "flashes.csv");
  table << "flash on the screen (ms after Open),click at the sound server (ms),sound later by (ms),"
           "give or take (ms)\n";
  std::vector<double> offsets;
  for (const Seen& flash : seen) {
    const auto nearest = std::min_element(heard.begin(), heard.end(), [&](auto a, auto b) {
      return std::abs(Ms(a - flash.at).count()) < std::abs(Ms(b - flash.at).count());
    });
    const double offset = Ms(*nearest - flash.at).count();
    table << Ms(flash.at - opened).count() << "," << Ms(*nearest - opened).count() << "," << offset << ","
          << flash.uncertainMs << "\n";
    offsets.push_back(offset);
  }
  // A loaded machine holds a picture back from the screen now and then (a
  // sanitizer's build, a build beside the test); a fault of sound and
  // picture shows in every flash. So the middle half of the flashes must be
  // in step on average, whatever the others did: the bench measures each
  // flash's spread. That average moves less from run to run than the
  // median, which jumps between the flashes that fell early in the window's
  // beat and those that fell late.
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const double middleMean = middleHalfMean(sorted);
  if (kRunsAtItsOwnSpeed) {
    EXPECT_LE(std::abs(middleMean), kOutOfStep) << "the middle half's mean offset; flashes.csv has each";
  }
  const auto [least, most] = std::minmax_element(offsets.begin(), offsets.end());
  std::printf("[ in step  ] %s at depth %d: sound later than picture by %.1f ms over the middle half "
              "(%.1f to %.1f, median %.1f) over %zu flashes\n",
              rate().name, depth(), middleMean, *least, *most, sorted[sorted.size() / 2], offsets.size());
  RecordProperty("middle_mean_offset_ms", std::to_string(middleMean));
  EXPECT_EQ(desktop_.exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureAndSound,
                         testing::Combine(testing::Values(24, 16), testing::ValuesIn(kRates)),
                         [](const auto& info) {
                           return std::string(std::get<1>(info.param).name) + "_depth" +
                                  std::to_string(std::get<0>(info.param));
                         });
