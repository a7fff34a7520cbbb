// Jitter of a periodic multimedia timer on the real clock: how far each call
// lands from its beat on the grid start + k * period.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "mmtimer.h"
#include "platform/win32/clock.h"
#include "tools/bench/common/command_line.h"

namespace {

// The timer callback reaches this through a raw pointer, so it has to outlive the timer.
struct Samples {
  std::mutex mutex;
  std::vector<platform::ClockTime> calls;
};

void CALLBACK record(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* samples = reinterpret_cast<Samples*>(user);
  // Read before taking the lock, so that a wait for the mutex does not count as jitter.
  const auto now = platform::currentClock().now();
  std::lock_guard lock(samples->mutex);
  samples->calls.push_back(now);
}

double ms(platform::ClockTime t) { return std::chrono::duration<double, std::milli>(t).count(); }

// Takes a copy, so sorting leaves the caller's order alone. The index rounds down: 250 values at p
// 0.99 give 246.51, so entry 246. The values must not be empty, or size() - 1 wraps.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::size_t(p * double(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  int periodArgument = 40;
  int seconds = 10;
  CLI::App app{"The jitter of a periodic multimedia timer", "bench_timer_jitter"};
  bench::addCount(app, "period", periodArgument, "the timer's period in ms");
  bench::addCount(app, "seconds", seconds, "how long it runs");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  const UINT periodMs = UINT(periodArgument);
  Samples samples;
  const auto start = platform::currentClock().now();
  const UINT id = timeSetEvent(periodMs, 5, record, reinterpret_cast<DWORD_PTR>(&samples),
                               TIME_PERIODIC);
  // The extra half period keeps the last beat clear of the kill: at 40 ms over 10 s, beat 250 is
  // due at 10000 ms and the sleep lasts 10020.
  Sleep(DWORD(seconds) * 1000 + periodMs / 2);
  timeKillEvent(id);

  const auto period = std::chrono::milliseconds(periodMs);
  std::vector<double> deviations;
  double sumIntervals = 0;
  for (std::size_t k = 0; k < samples.calls.size(); ++k) {
    // The nearest beat, so that a dropped beat does not shift every later one.
    const auto sinceStart = samples.calls[k] - start;
    // With a 40 ms period, a call at 95 ms gives (95 + 20) / 40 = 2, so its beat is at 80 ms and
    // it deviates by 15.
    const auto beat = start + ((sinceStart + period / 2) / period) * period;
    deviations.push_back(std::abs(ms(samples.calls[k] - beat)));
    if (k > 0) sumIntervals += ms(samples.calls[k] - samples.calls[k - 1]);
  }
  // A single call has no interval, and with none percentile and max_element would have no value to
  // read.
  if (samples.calls.size() < 2) {
    std::puts("too few calls");
    return 1;
  }
  std::printf("periodic timer %u ms over %d s: %zu calls\n", periodMs, seconds, samples.calls.size());
  std::printf("  mean interval        %.3f ms\n", sumIntervals / double(samples.calls.size() - 1));
  std::printf("  deviation from grid  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n",
              percentile(deviations, 0.5), percentile(deviations, 0.99),
              *std::max_element(deviations.begin(), deviations.end()));
  return 0;
}
