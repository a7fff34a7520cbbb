// The demo clip that the build makes, opened as a new user would: its
// moving picture at natural size, and its tone from the sound server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/e2e/desktop.h"
#include "tests/e2e/sound_analysis.h"

namespace e2e {
namespace {

constexpr int kDemoWidth = 320;
constexpr int kDemoHeight = 240;
constexpr double kToneHz = 440;

// The picture area of the demo clip as the screen shows it now.
std::vector<std::uint32_t> demoArea(const Desktop& desktop) {
  const xsession::Image screen = desktop.screen();
  std::vector<std::uint32_t> area;
  for (int y = 0; y < kDemoHeight; ++y)
    for (int x = 0; x < kDemoWidth; ++x) area.push_back(screen.at(x, desktop.pictureTop() + y));
  return area;
}

// The frequency of a steady tone from the spacing of its rising zero
// crossings. A spacing far from the usual one, such as the short silence
// where the clip loops, does not count.
double toneFrequency(const Signal& signal, std::size_t begin, std::size_t end, int rate) {
  std::vector<std::size_t> spacings;
  std::size_t previous = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (signal[i - 1] < 0 && signal[i] >= 0) {
      if (previous != 0) spacings.push_back(i - previous);
      previous = i;
    }
  }
  if (spacings.empty()) return 0;
  std::vector<std::size_t> sorted = spacings;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  const double usual = double(sorted[sorted.size() / 2]);
  double total = 0;
  int counted = 0;
  for (std::size_t spacing : spacings) {
    if (std::abs(double(spacing) - usual) > usual / 2) continue;
    total += double(spacing);
    ++counted;
  }
  return counted * double(rate) / total;
}

TEST(DemoClip, PlaysItsMovingPictureWithItsTone) {
  Desktop desktop(24, "demo");
  auto recording = desktop.sound().record();
  const std::uint32_t back = desktop.backColour();
  const auto clip = desktop.file("demo.avi");
  std::filesystem::copy_file(AVISHOW_DEMO_CLIP, clip);
  desktop.openFile(clip);

  std::vector<std::uint32_t> first;
  ASSERT_TRUE(xsession::eventually(
      [&] {
        first = demoArea(desktop);
        return std::count(first.begin(), first.end(), back) < std::ptrdiff_t(first.size() / 2);
      },
      desktop.session().timeout()))
      << "the demo's picture at natural size: " << desktop.shot("demo-not-shown").string();
  EXPECT_TRUE(xsession::eventually([&] { return demoArea(desktop) != first; },
                                   desktop.session().timeout()))
      << "its picture moves";
  desktop.shot("demo-playing");

  std::this_thread::sleep_for(std::chrono::seconds(2));
  recording->stop();
  recording->saveWav(desktop.session().artifacts() / "sound.wav");
  const Signal left = channelOf(recording->samples(), recording->format().channels, 0);
  const int rate = recording->format().rate;
  // The last second of the recording, well after the sound began.
  ASSERT_GT(left.size(), std::size_t(rate) * 2) << "recorded too little";
  const std::size_t begin = left.size() - std::size_t(rate);
  EXPECT_GT(peak(left, begin, left.size()), 1000) << "the tone is heard";
  EXPECT_NEAR(toneFrequency(left, begin, left.size(), rate), kToneHz, 2);
  EXPECT_EQ(desktop.exit(), 0);
}

}  // namespace
}  // namespace e2e
