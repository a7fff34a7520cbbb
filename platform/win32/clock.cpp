#include "platform/win32/clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {

std::atomic<Clock*> installedClock{nullptr};
std::atomic<ClockScheduler*> installedScheduler{nullptr};

std::chrono::steady_clock::time_point steadyEpoch() {
  static const auto epoch = std::chrono::steady_clock::now();
  return epoch;
}

}  // namespace

ClockTime SteadyClock::now() const {
  return std::chrono::duration_cast<ClockTime>(std::chrono::steady_clock::now() - steadyEpoch());
}

void SteadyClock::sleep(ClockTime duration) { std::this_thread::sleep_for(duration); }

void SteadyClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            ClockTime deadline) {
  if (deadline == ClockTime::max()) {
    wake.wait(lock);
  } else {
    wake.wait_until(lock, steadyEpoch() + deadline);
  }
}

void ManualClock::sleep(ClockTime duration) {
  ClockScheduler* scheduler = installedScheduler.load();
  if (scheduler && scheduler->onSchedulerThread()) {
    jump(now() + duration);
  } else {
    advance(duration);
  }
}

void ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            ClockTime deadline) {
  if (now() < deadline) wake.wait(lock);
}

void ManualClock::jump(ClockTime to) {
  now_.store(to.count());
  if (ClockScheduler* scheduler = installedScheduler.load()) scheduler->wake();
}

void ManualClock::advance(ClockTime duration) {
  std::lock_guard guard(advancing_);
  const ClockTime target = now() + duration;
  ClockScheduler* scheduler = installedScheduler.load();
  ClockTime due{};
  while (scheduler && scheduler->nextDue(due) && due <= target) {
    if (due > now()) now_.store(due.count());
    scheduler->runDue();
  }
  // A callback that slept on the timer thread may have moved the clock past
  // the target already; time never runs backwards.
  if (target > now()) jump(target);
  if (scheduler) scheduler->runDue();
}

Clock& currentClock() {
  // Never destroyed: the timer thread reads the clock until the timer
  // service joins it at exit, after other statics may be gone.
  static SteadyClock& steady = *new SteadyClock;
  Clock* clock = installedClock.load();
  return clock ? *clock : steady;
}

void setCurrentClock(Clock* clock) {
  installedClock.store(clock);
  if (ClockScheduler* scheduler = installedScheduler.load()) scheduler->wake();
}

void setClockScheduler(ClockScheduler* scheduler) { installedScheduler.store(scheduler); }

}  // namespace platform
