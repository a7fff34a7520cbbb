/*
 * Exercises critical sections, the millisecond clock and injected faults through the calls that
 * other code makes. The wrap test sets a manual clock, which Sleep moves forward, while the steady
 * clock test really waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/fault_injection.h"
#include "win32.h"

using namespace std::chrono_literals;

TEST(CriticalSection, IsReentrantForItsOwnerAndExcludesOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);  // the owner enters again without blocking

  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    EnterCriticalSection(&section);
    otherEntered = true;
    LeaveCriticalSection(&section);
  });
  LeaveCriticalSection(&section);
  // Gives the other thread time to reach the section, which is still held once; a late start
  // cannot make the check below fail.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(otherEntered) << "one Leave of two must keep the section held";
  LeaveCriticalSection(&section);
  other.join();
  EXPECT_TRUE(otherEntered);
  DeleteCriticalSection(&section);
}

TEST(ManualClock, SleepAdvancesItAndTimeGetTimeWrapsInThirtyTwoBits) {
  // Ten before the wrap: 2^32 - 10 reads as 0xFFFFFFF6, and 25 ms later 2^32 + 15 leaves 15 in a
  // DWORD.
  const auto nearWrap = std::chrono::milliseconds((1ull << 32) - 10);
  platform::ScopedManualClock clock(nearWrap);
  const DWORD before = timeGetTime();
  EXPECT_EQ(before, 0xFFFFFFF6u);
  Sleep(25);
  const DWORD after = timeGetTime();
  EXPECT_EQ(after, 15u) << "the reading wraps past 2^32 ms";
  EXPECT_EQ(DWORD(after - before), 25u) << "differences stay right across the wrap";
}

TEST(SteadyClock, SleepWaitsAtLeastAsLongAsAsked) {
  const DWORD before = timeGetTime();
  Sleep(15);
  // Unsigned subtraction keeps this right even if the counter wraps meanwhile.
  EXPECT_GE(DWORD(timeGetTime() - before), 15u);
}

TEST(FaultInjection, FailsExactlyTheNthCallOfTheNamedOperation) {
  platform::faults::ScopedFaults faults;
  platform::faults::inject("Op", 2, E_FAIL);
  EXPECT_FALSE(platform::faults::due("Other")) << "another operation";
  EXPECT_FALSE(platform::faults::due("Op")) << "first call";
  EXPECT_EQ(platform::faults::due("Op"), E_FAIL) << "second call";
  EXPECT_FALSE(platform::faults::due("Op")) << "third call: the fault is spent";
}
