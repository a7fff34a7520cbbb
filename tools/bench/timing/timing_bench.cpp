// Timing as the program runs it, on the real clock:
//  - the frame timer's ticks while the sound-and-video player plays a clip
//    (through the sound device that SDL_AUDIODRIVER picks): how far each
//    lands from its beat on the grid, and the drift over the whole time;
//  - the application's idle passes with no file open: how many a second,
//    and how far apart.
//   bench_timing CLIP [SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "AviSoundPlayer.h"
#include "DDApp.h"
#include "DDFramw.h"
#include "platform/afx/resources.h"
#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/dsound/audio_drivers.h"
#include "platform/gui/windows.h"
#include "tools/bench/common/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// The signed parameter type matters: multiplying a period by a size_t count makes the grid
// arithmetic unsigned, so a tick ahead of its beat gives a wrapped difference, which turns back
// into a small negative number on conversion to the clock's own duration.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, because it sorts. The rank is cut down to a whole index, with no interpolation: of
// 10 values, p 0.99 gives 0.99 * 9 = 8.91, so index 8, the second greatest, while p 1.0 gives the
// greatest.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::size_t(p * double(values.size() - 1))];
}

// The player, with the moment of every tick noted.
class TimedPlayer : public CAviSoundPlayer {
 public:
  using CAviSoundPlayer::CAviSoundPlayer;
  // The moment is taken before the base class does its work, so a tick's own cost does not count
  // as lateness. Ticks come while the starting thread sleeps, hence the lock, which is let go
  // before the player's work begins.
  int Tick() override {
    {
      std::lock_guard lock(mutex_);
      ticks_.push_back(Clock::now());
    }
    return CAviSoundPlayer::Tick();
  }
  UINT period() const { return m_nFramePeriod; }
  // Hands out a copy made under the lock, so the caller can walk it without holding up a tick.
  std::vector<Clock::time_point> ticks() {
    std::lock_guard lock(mutex_);
    return ticks_;
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> ticks_;
};

void tickJitter(const char* clip, int seconds) {
  LPDIRECTDRAW directDraw = nullptr;
  LPDIRECTSOUND directSound = nullptr;
  if (DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK ||
      DirectSoundCreate(nullptr, &directSound, nullptr) != DS_OK) {
    std::printf("ticks: no display or no sound device\n");
    return;
  }
  // Sound needs a window to belong to; the headless display's will do.
  platform::gui::WindowCreation creation;
  const HWND window = platform::gui::createWindow(creation);
  directSound->SetCooperativeLevel(window, DSSCL_NORMAL);
  try {
    TimedPlayer player(clip, directDraw, directSound, TRUE);
    // Taken before Start, so whatever time Start needs shows up as lateness in the ticks.
    const auto started = Clock::now();
    player.Start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    player.Stop();
    const auto ticks = player.ticks();
    const auto period = std::chrono::milliseconds(player.period());
    // The first tick comes one period after Start: the grid starts there.
    std::vector<double> deviations;
    // With a 40 ms period, tick 0 is due at 40 ms and tick 1 at 80 ms. Beats are matched by index,
    // so one lost tick would put each later one a whole period off. Early and late count alike.
    for (std::size_t k = 0; k < ticks.size(); ++k)
      deviations.push_back(std::abs(ms(ticks[k] - (started + (k + 1) * period))));
    // The mean interval divides by the number of gaps, one less than the ticks, and the maximum
    // below needs at least one deviation.
    if (ticks.size() < 2) {
      std::printf("ticks: too few\n");
    } else {
      const double mean = ms(ticks.back() - ticks.front()) / double(ticks.size() - 1);
      std::printf("Frame timer during playback of %s, %u ms period, %d s: %zu ticks\n", clip,
                  player.period(), seconds, ticks.size());
      std::printf("  mean interval %.3f ms; deviation from the grid: mean %.3f  p50 %.3f  p99 %.3f  "
                  "max %.3f ms (aim p99 under 1 ms)\n",
                  mean, [&] {
                    double sum = 0;
                    for (double d : deviations) sum += d;
                    return sum / double(deviations.size());
                  }(),
                  percentile(deviations, 0.5), percentile(deviations, 0.99),
                  *std::max_element(deviations.begin(), deviations.end()));
      // Signed, unlike the deviations: positive when the last tick came late. Its index is size -
      // 1, so its beat is size periods after the start.
      std::printf("  drift: the last tick %.3f ms from its beat after %.1f s (aim: none)\n",
                  ms(ticks.back() - (started + ticks.size() * period)), ms(ticks.back() - started) / 1000);
    }
  } catch (const std::exception& e) {
    std::printf("ticks: %s\n", e.what());
  }
  // The player was local to the try block, so it is already destroyed here, whether playback ended
  // normally or threw, and no longer needs these interfaces.
  directSound->Release();
  directDraw->Release();
  platform::gui::destroyWindow(window);
}

void idlePasses(int seconds) {
  platform::gui::headless::select();
  platform::dsound::ScopedAudioDriver memory("memory");
  platform::afx::useResources(&resources::programResources());
  CDDApp app;
  if (!app.InitInstance()) {
    std::printf("idle passes: the program did not start\n");
    return;
  }
  std::vector<Clock::time_point> passes;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    // The idle count rises from 0 and the result is ignored, so passes follow one another
    // directly; any wait between them happens inside OnIdle.
    app.OnIdle(LONG(passes.size()));
    passes.push_back(Clock::now());
  }
  app.m_pMainWnd->DestroyWindow();
  std::vector<double> gaps;
  // Starts at the second pass, as n passes have n - 1 gaps; the rate below counts gaps too, so 51
  // passes spread over 2 s make 25 a second.
  for (std::size_t i = 1; i < passes.size(); ++i) gaps.push_back(ms(passes[i] - passes[i - 1]));
  std::printf("Idle passes with no file, %d s on the headless display: %.1f a second\n", seconds,
              double(passes.size() - 1) / (ms(passes.back() - passes.front()) / 1000));
  std::printf("  spacing: p10 %.3f  p50 %.3f  p90 %.3f  max %.3f ms (pairs: one at once, one after ~42 ms)\n",
              percentile(gaps, 0.1), percentile(gaps, 0.5), percentile(gaps, 0.9), percentile(gaps, 1.0));
  platform::afx::useResources(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string clip;
  int seconds = 15;
  CLI::App app{"The frame timer's ticks and the idle passes on the real clock", "bench_timing"};
  app.add_option("CLIP", clip, "an AVI file with sound")->required()->check(CLI::ExistingFile);
  bench::addCount(app, "SECONDS", seconds, "how long the clip plays");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  platform::gui::headless::select();
  tickJitter(clip.c_str(), seconds);
  // Capped at five seconds: the default 15 gives 5, while 3 stays 3.
  idlePasses(std::min(seconds, 5));
  return 0;
}
