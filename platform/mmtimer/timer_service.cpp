#include "platform/mmtimer/timer_service.h"

#include <algorithm>
#include <chrono>

#include "platform/win32/deferred_exception.h"

namespace platform::mmtimer {

TimerService& TimerService::instance() {
  static TimerService service;
  return service;
}

TimerService::TimerService() : thread_([this] { loop(); }) { setClockScheduler(this); }

TimerService::~TimerService() {
  setClockScheduler(nullptr);
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

UINT TimerService::arm(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic) {
  const ClockTime period = std::chrono::milliseconds(delayMs);
  std::lock_guard lock(mutex_);
  const UINT id = unusedId();
  timers_[id] = Timer{callback, user, periodic, currentClock().now(), period, 1};
  wake_.notify_all();
  return id;
}

MMRESULT TimerService::kill(UINT id) {
  if (id == 0) return MMSYSERR_INVALPARAM;  // no timer has it: 0 is what a failed arm returns
  std::unique_lock lock(mutex_);
  const MMRESULT result = timers_.erase(id) != 0 ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
  // Id 0 names no timer (running_ is 0 when none runs): nothing to wait for.
  if (id == 0 || std::this_thread::get_id() == thread_.get_id()) return result;
  // A callback that killed its own timer may still be running: a caller that
  // frees what the callback uses once this returns must wait for it too.
  settled_.wait(lock, [&] { return running_ != id; });
  return result;
}

UINT TimerService::unusedId() {
  do {
    ++lastId_;
  } while (lastId_ == 0 || timers_.count(lastId_) != 0);
  return lastId_;
}

std::map<UINT, TimerService::Timer>::iterator TimerService::firstDue(ClockTime now) {
  auto first = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
    return a.second.due() < b.second.due();
  });
  return first != timers_.end() && first->second.due() <= now ? first : timers_.end();
}

void TimerService::loop() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    Clock& clock = currentClock();
    const auto due = firstDue(clock.now());
    if (due != timers_.end()) {
      fire(lock, due->first);
      continue;
    }
    settled_.notify_all();
    ClockTime next = ClockTime::max();
    for (const auto& entry : timers_) next = std::min(next, entry.second.due());
    clock.waitUntil(lock, wake_, next);
  }
}

void TimerService::fire(std::unique_lock<std::mutex>& lock, UINT id) {
  const Timer timer = timers_.at(id);
  running_ = id;
  lock.unlock();
  runDeferringExceptions([&] { timer.callback(id, 0, timer.user, 0, 0); });
  lock.lock();
  running_ = 0;
  settled_.notify_all();
  auto it = timers_.find(id);
  if (it == timers_.end()) return;  // killed during its call
  if (!it->second.periodic) {
    timers_.erase(it);
    return;
  }
  scheduleAfterCall(it->second, currentClock().now());
}

// The next beat of the grid start + k * period. A call that overran one or
// more beats is followed by one late call, at once, for the last beat it
// missed; the beats before that are dropped rather than fired in a burst.
void TimerService::scheduleAfterCall(Timer& timer, ClockTime now) {
  ++timer.beat;
  if (timer.period > ClockTime::zero() && timer.due() <= now) {
    timer.beat = std::max(timer.beat, (now - timer.start) / timer.period);
  }
}

bool TimerService::nextDue(ClockTime& due) {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return false;
  due = ClockTime::max();
  for (const auto& entry : timers_) due = std::min(due, entry.second.due());
  return true;
}

void TimerService::runDue() {
  std::unique_lock lock(mutex_);
  wake_.notify_all();
  settled_.wait(lock, [&] {
    return running_ == 0 && firstDue(currentClock().now()) == timers_.end();
  });
}

void TimerService::wake() {
  std::lock_guard lock(mutex_);
  wake_.notify_all();
}

bool TimerService::onSchedulerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

}  // namespace platform::mmtimer
