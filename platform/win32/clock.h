// The clock seam under Sleep, timeGetTime and the multimedia timers: the
// real steady clock, or a manual clock that a test moves.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

using ClockTime = std::chrono::nanoseconds;  // since the clock's epoch

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockTime now() const = 0;
  virtual void sleep(ClockTime duration) = 0;
  // Blocks the calling thread, which holds `lock`, until `wake` is notified
  // or the clock reaches `deadline`. May return early; callers re-check.
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         ClockTime deadline) = 0;
};

class SteadyClock final : public Clock {
 public:
  ClockTime now() const override;
  void sleep(ClockTime duration) override;
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 ClockTime deadline) override;
};

// What runs when a manual clock moves: the timer service installs itself so
// that moving the clock steps through every timer that falls due.
class ClockScheduler {
 public:
  virtual ~ClockScheduler() = default;
  // The earliest time at which something is due, if anything is armed.
  virtual bool nextDue(ClockTime& due) = 0;
  // Runs everything due at the clock's present time and returns when done.
  virtual void runDue() = 0;
  // Wakes the scheduler's thread to look at the clock again.
  virtual void wake() = 0;
  virtual bool onSchedulerThread() const = 0;
};

// Time moves only when a test moves it. advance() steps through each time at
// which a timer falls due and waits there until its callbacks have run, so a
// test sees every tick in order without waiting in real time. Sleep() on the
// manual clock advances it; on the timer thread it jumps without stepping,
// since that thread cannot wait for itself.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(ClockTime start = ClockTime::zero()) : now_(start.count()) {}

  ClockTime now() const override { return ClockTime(now_.load()); }
  void sleep(ClockTime duration) override;
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 ClockTime deadline) override;

  // Moves the clock on by `duration`, or further when a callback slept on
  // the timer thread meanwhile: where it stands afterwards is now(), not a
  // sum of the durations advanced.
  void advance(ClockTime duration);
  void advance(std::chrono::milliseconds duration) { advance(ClockTime(duration)); }

 private:
  void jump(ClockTime to);
  std::atomic<std::int64_t> now_;
  std::mutex advancing_;  // one stepping advance at a time
};

// The clock in use by the whole process. Tests install a manual clock before
// they create anything and restore the steady one afterwards.
Clock& currentClock();
void setCurrentClock(Clock* clock);  // null restores the steady clock

// The timer service registers here once; manual clocks drive it.
void setClockScheduler(ClockScheduler* scheduler);

// Installs a manual clock for the lifetime of this object.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(ClockTime start = ClockTime::zero()) : clock_(start) {
    setCurrentClock(&clock_);
  }
  ~ScopedManualClock() { setCurrentClock(nullptr); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;
  ManualClock& operator*() { return clock_; }
  ManualClock* operator->() { return &clock_; }

 private:
  ManualClock clock_;
};

}  // namespace platform
