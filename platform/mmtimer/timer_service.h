// The one timer thread behind timeSetEvent and timeKillEvent.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "mmtimer.h"
#include "platform/win32/clock.h"

namespace platform::mmtimer {

class TimerService final : public ClockScheduler {
 public:
  static TimerService& instance();

  UINT arm(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic);
  MMRESULT kill(UINT id);

  // ClockScheduler, for manual clocks.
  bool nextDue(ClockTime& due) override;
  void runDue() override;
  void wake() override;
  bool onSchedulerThread() const override;

 private:
  struct Timer {
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    bool periodic;
    ClockTime start;
    ClockTime period;
    std::int64_t beat;  // the next call is due at start + beat * period
    ClockTime due() const { return start + beat * period; }
  };

  TimerService();
  ~TimerService() override;

  void loop();
  // The armed timer due first, if it is due at `now`; timers_.end() if none.
  std::map<UINT, Timer>::iterator firstDue(ClockTime now);
  void fire(std::unique_lock<std::mutex>& lock, UINT id);
  static void scheduleAfterCall(Timer& timer, ClockTime now);
  UINT unusedId();

  std::mutex mutex_;
  std::condition_variable wake_;     // the timer thread: something changed
  std::condition_variable settled_;  // waiters: a call ended or nothing is due
  std::map<UINT, Timer> timers_;
  UINT running_ = 0;  // the timer whose callback runs now, 0 when none
  UINT lastId_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace platform::mmtimer
