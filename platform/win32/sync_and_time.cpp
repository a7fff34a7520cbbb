// Critical sections, Sleep and timeGetTime over the clock seam.
#include <chrono>
#include <mutex>
#include <new>

#include "platform/win32/clock.h"
#include "win32.h"

namespace {

// The mutex lives inside the caller's section, so this is valid only between
// InitializeCriticalSection and DeleteCriticalSection.
std::recursive_mutex& mutexOf(LPCRITICAL_SECTION section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // Recursive, since a thread may enter a section it already holds; it must leave as often as it
  // entered.
  new (section->storage) std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { mutexOf(section).lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { mutexOf(section).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  mutexOf(section).~recursive_mutex();
}

void Sleep(DWORD milliseconds) {
  platform::currentClock().sleep(std::chrono::milliseconds(milliseconds));
}

DWORD timeGetTime() {
  const auto now = platform::currentClock().now();
  // Keeps the low 32 bits, so the time wraps to 0 after 2^32 ms, about 49.7 days; unsigned
  // differences stay right across one wrap.
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
