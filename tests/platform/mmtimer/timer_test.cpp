/*
 * Arms timers with timeSetEvent, lets their callbacks note when they ran, and checks those
 * readings and what timeKillEvent answers. The schedule tests run on a manual clock that starts at
 * 0 and moves by advance, so their times are exact; the tests about killing from another thread
 * use real time and real threads. Each callback finds its object through the user value, a bare
 * pointer, so a timer has to be over before that object goes out of scope. That is the promise the
 * kill tests examine: after a kill from another thread returns, no callback is running or will
 * start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mmtimer.h"
#include "platform/win32/clock.h"

using namespace std::chrono_literals;

namespace {

// Records the millisecond reading of every call; optionally runs an action
// inside the call.
struct Recorder {
  // Guards calls, which the timer's thread writes and the test reads. The action is not guarded:
  // tests set it before arming the timer and leave it alone afterwards.
  std::mutex mutex;
  std::vector<DWORD> calls;
  // Is given the timer's id and the number of the call, counting from 1.
  std::function<void(UINT id, std::size_t call)> action;

  // Static because the timer takes a plain function pointer; the object comes back through the
  // user value that user() produced.
  static void CALLBACK proc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* self = reinterpret_cast<Recorder*>(user);
    std::size_t call;
    {
      std::lock_guard lock(self->mutex);
      self->calls.push_back(timeGetTime());
      // Taken under the lock and after the push, so the first call sees 1.
      call = self->calls.size();
    }
    // Runs with the lock released. An action may sleep or block for long, and snapshot() must
    // still work meanwhile.
    if (self->action) self->action(id, call);
  }
  DWORD_PTR user() { return reinterpret_cast<DWORD_PTR>(this); }
  // Returns a copy, so the test can compare it while further calls come in.
  std::vector<DWORD> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// Waits in real time for a condition that the timer thread makes true.
template <typename Condition>
bool eventually(Condition condition) {
  // Uses the steady clock, which adjustments of the system time do not move. The limit of 10
  // seconds turns a callback that fails to come into a failed test and not a hang.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(TimerArming, RefusesWhatThePlatformRefuses) {
  Recorder recorder;
  EXPECT_EQ(timeSetEvent(0, 5, &Recorder::proc, recorder.user(), TIME_PERIODIC), 0u)
      << "a delay of 0";
  EXPECT_EQ(timeSetEvent(40, 5, nullptr, 0, TIME_PERIODIC), 0u) << "no callback";
  EXPECT_EQ(timeSetEvent(40, 5, &Recorder::proc, recorder.user(), 0x80), 0u) << "unknown kind";
  EXPECT_NE(timeKillEvent(0xDEAD), TIMERR_NOERROR) << "an unknown id";
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM) << "id 0, which a failed arm returns";
}

TEST(PeriodicTimer, KeepsADriftFreeGridOnTheManualClock) {
  platform::ScopedManualClock clock;
  Recorder recorder;
  const UINT id = timeSetEvent(40, 5, &Recorder::proc, recorder.user(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Ends exactly on a beat, which must count: 200 is the fifth reading. The first call comes one
  // period after arming, not at once.
  clock->advance(200ms);
  EXPECT_EQ(recorder.snapshot(), (std::vector<DWORD>{40, 80, 120, 160, 200}));
  // Reaches 239, one millisecond before the next beat.
  clock->advance(39ms);
  EXPECT_EQ(recorder.snapshot().size(), 5u) << "nothing before the next beat at 240";
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // Goes on to 439, past the beats at 240, 280, 320, 360 and 400, none of which may call back.
  clock->advance(200ms);
  EXPECT_EQ(recorder.snapshot().size(), 5u) << "no call after the kill";
}

TEST(PeriodicTimer, AnOverrunDelaysTheNextCallWithoutABurst) {
  platform::ScopedManualClock clock;
  Recorder recorder;
  recorder.action = [](UINT, std::size_t call) {
    // Sleep follows the manual clock too, so 120 + 130 = 250 is exact.
    if (call == 3) Sleep(130);  // the call due at 120 runs until 250
  };
  const UINT id = timeSetEvent(40, 5, &Recorder::proc, recorder.user(), TIME_PERIODIC);
  // Stops between the beats at 320 and 360. The late call at 250 does not shift the grid, or the
  // next readings would be 290 and 330.
  clock->advance(330ms);
  timeKillEvent(id);
  // Beats 160 and 200 are dropped, 240 comes late at 250, then the grid again.
  EXPECT_EQ(recorder.snapshot(), (std::vector<DWORD>{40, 80, 120, 250, 280, 320}));
}

TEST(OneShotTimer, FiresOnce) {
  platform::ScopedManualClock clock;
  Recorder recorder;
  const UINT id = timeSetEvent(30, 5, &Recorder::proc, recorder.user(), TIME_ONESHOT);
  // Long enough for beats at 30, 60 and 90 if the timer repeated.
  clock->advance(100ms);
  EXPECT_EQ(recorder.snapshot(), (std::vector<DWORD>{30}));
  EXPECT_NE(timeKillEvent(id), TIMERR_NOERROR) << "a fired one-shot timer is gone";
}

TEST(TimerKill, FromItsOwnCallbackReturnsAtOnceAndEndsTheCalls) {
  platform::ScopedManualClock clock;
  Recorder recorder;
  // Starts with a value other than TIMERR_NOERROR, so the check below fails if the callback does
  // not get as far as the kill.
  std::atomic<MMRESULT> killResult{~0u};
  recorder.action = [&](UINT id, std::size_t call) {
    // A kill normally waits for a running callback to end. Here it is called by that very
    // callback, so waiting would deadlock; it must return and only prevent further calls.
    if (call == 2) killResult = timeKillEvent(id);
  };
  timeSetEvent(10, 5, &Recorder::proc, recorder.user(), TIME_PERIODIC);
  clock->advance(100ms);
  EXPECT_EQ(killResult.load(), TIMERR_NOERROR);
  EXPECT_EQ(recorder.snapshot(), (std::vector<DWORD>{10, 20}));
}

TEST(TimerKill, FromACallbackCanArmAReplacement) {
  // A player at the end of its file kills its timer and arms a new one.
  platform::ScopedManualClock clock;
  Recorder first;
  Recorder second;
  std::atomic<UINT> replacement{0};
  first.action = [&](UINT id, std::size_t call) {
    if (call != 3) return;
    timeKillEvent(id);
    // The kill happens at 75 and the sleep lasts until 100. The new timer's grid starts there,
    // which makes its first call due at 125.
    Sleep(25);
    replacement = timeSetEvent(25, 5, &Recorder::proc, second.user(), TIME_PERIODIC);
  };
  timeSetEvent(25, 5, &Recorder::proc, first.user(), TIME_PERIODIC);
  clock->advance(200ms);
  ASSERT_NE(replacement.load(), 0u);
  // Ends the replacement before the readings are compared and before second goes out of scope.
  timeKillEvent(replacement);
  EXPECT_EQ(first.snapshot(), (std::vector<DWORD>{25, 50, 75}));
  EXPECT_EQ(second.snapshot(), (std::vector<DWORD>{125, 150, 175, 200}));
}

TEST(TimerKill, FromAnotherThreadWaitsForTheRunningCallback) {
  Recorder recorder;
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> inCallback{false};
  std::atomic<bool> callbackDone{false};
  recorder.action = [&](UINT, std::size_t call) {
    // Only the first call blocks on the gate, so later ones cannot hold up the kill.
    if (call != 1) return;
    inCallback = true;
    std::unique_lock lock(gate);
    // The predicate covers spurious wakeups, and also the case where the gate opens before the
    // wait begins.
    opened.wait(lock, [&] { return open; });
    callbackDone = true;
  };
  const UINT id = timeSetEvent(5, 1, &Recorder::proc, recorder.user(), TIME_PERIODIC);
  // The kill must not start before the callback is known to be running, or there would be nothing
  // to wait for.
  ASSERT_TRUE(eventually([&] { return inCallback.load(); }));

  std::atomic<bool> killReturned{false};
  std::thread killer([&] {
    timeKillEvent(id);
    killReturned = true;
  });
  // Gives a kill that does not wait enough time to return and set its flag.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(killReturned) << "the kill returned while its callback still ran";
  {
    // Changed under the mutex, so the change cannot slip in between the callback's check of open
    // and its going to sleep, where the notification would be lost.
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  killer.join();
  EXPECT_TRUE(callbackDone) << "the kill returned before the callback ended";
  // Counted after the kill has returned. With a period of 5 ms, a surviving timer would add
  // several calls in the next 30 ms.
  const std::size_t calls = recorder.snapshot().size();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(recorder.snapshot().size(), calls) << "a call started after the kill returned";
}

TEST(TimerKill, ManyTimersKilledFromAnotherThreadNeverCallBackAfterwards) {
  // Clearing alive stands for freeing the object. A late call is then counted and does not touch
  // memory that is gone.
  struct Guarded {
    std::atomic<bool> alive{true};
    std::atomic<int> lateCalls{0};
    static void CALLBACK proc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
      auto* self = reinterpret_cast<Guarded*>(user);
      if (!self->alive) ++self->lateCalls;
    }
  };
  for (int round = 0; round < 50; ++round) {
    Guarded guarded;
    const UINT id = timeSetEvent(1, 1, &Guarded::proc, reinterpret_cast<DWORD_PTR>(&guarded),
                                 TIME_PERIODIC);
    // Waits 0 to 4.9 ms against a period of 1 ms, so the kills of the 50 rounds fall at different
    // points of the timer's cycle.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Cleared only after the kill returned, since a callback that was still running before that is
    // allowed.
    guarded.alive = false;
    std::this_thread::sleep_for(2ms);
    ASSERT_EQ(guarded.lateCalls.load(), 0) << "round " << round;
  }
}

TEST(TimerKill, FromAnotherThreadWaitsForACallbackThatKilledItsOwnTimer) {
  // A player's restart at the end of its file: the tick kills its own timer,
  // arms a new one and sleeps, while Stop kills the old id from the UI thread
  // and then frees the player.
  struct Restarting {
    std::atomic<bool> restarted{false};
    std::atomic<bool> running{false};
    std::atomic<UINT> replacement{0};
    static void CALLBACK proc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
      auto* self = reinterpret_cast<Restarting*>(user);
      // Lets only the first call through. A later call, from either timer, returns at once and
      // does not restart again.
      if (self->restarted.exchange(true)) return;
      timeKillEvent(id);
      // A period of 1000 ms keeps the replacement quiet during a normal round; its id is stored so
      // that the round can kill it at the end.
      self->replacement = timeSetEvent(1000, 1, &proc, user, TIME_PERIODIC);
      // Only now: the test's kill must find the old id gone, as Stop's does.
      self->running = true;
      std::this_thread::sleep_for(20ms);
      self->running = false;
    }
  };
  for (int round = 0; round < 20; ++round) {
    // Lives for one round only, so a kill that returned early could leave the callback writing to
    // a destroyed object.
    Restarting restarting;
    const UINT id = timeSetEvent(1, 1, &Restarting::proc, reinterpret_cast<DWORD_PTR>(&restarting),
                                 TIME_PERIODIC);
    ASSERT_TRUE(eventually([&] { return restarting.running.load(); }));
    // Two things at once: the id is already gone, so the call reports an error, yet it must still
    // wait for the callback that was started under that id.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM) << "round " << round;
    EXPECT_FALSE(restarting.running) << "round " << round << ": the kill returned mid-callback";
    EXPECT_EQ(timeKillEvent(restarting.replacement), TIMERR_NOERROR) << "round " << round;
  }
}
