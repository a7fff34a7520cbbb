// What the whole-program benchmark reads off a running program, its X
// server and its sound server.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/xsession/session.h"
#include "tools/bench/common/median.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d);

// From /proc: CPU seconds (user + system) so far, peak resident memory in
// MiB, threads now; zeros for a process that is gone.
struct ProcessFigures {
  double cpuSeconds = 0;
  double peakMiB = 0;
  int threads = 0;
};
ProcessFigures processFigures(pid_t pid);

// A second connection to the session's server for fast polls of its
// windows and pixels.
class ScreenWatch {
 public:
  explicit ScreenWatch(const std::string& display);
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // A viewable top-level window of the process at this place and size.
  bool hasWindow(pid_t pid, const xsession::Rect& at);
  bool viewable(Window window);
  // Whether every pixel of the rectangle passes the test.
  template <typename Test>
  bool all(const xsession::Rect& area, Test test) {
    for (std::uint32_t pixel : pixels(area))
      if (!test(pixel)) return false;
    return true;
  }
  std::vector<std::uint32_t> pixels(const xsession::Rect& area);

 private:
  ::Display* x_;
  Atom pidAtom_;
};

bool black(std::uint32_t xrgb);
bool white(std::uint32_t xrgb);

// Records a PulseAudio source through parec, one channel of 16-bit samples,
// and times each sample on the steady clock from when its block arrived.
class SoundCapture {
 public:
  SoundCapture(const std::string& source, int rate);
  ~SoundCapture();
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  // When each click (a loud sample after at least 200 ms of quiet) began.
  std::vector<Clock::time_point> clicks();

 private:
  void read();
  Clock::time_point timeOf(std::size_t sample) const;

  int rate_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  // For each block, the earliest start of the recording that its arrival
  // allows (the sink plays a block's first sample as it hands the block
  // over), with the samples recorded before it.
  struct Arrival {
    std::size_t samples;
    Clock::time_point start;
  };
  std::vector<Arrival> arrivals_;
};

}  // namespace bench
