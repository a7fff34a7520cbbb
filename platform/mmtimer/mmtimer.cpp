#include "mmtimer.h"

#include "platform/mmtimer/timer_service.h"
#include "platform/win32/fault_injection.h"

using platform::mmtimer::TimerService;

MMRESULT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT kind) {
  if (delay == 0 || callback == nullptr || (kind & ~TIME_PERIODIC) != 0) return 0;
  // A system out of timers refuses one: 0, as for a bad request.
  if (platform::faults::due("timeSetEvent")) return 0;
  return TimerService::instance().arm(delay, callback, user, (kind & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT timerId) { return TimerService::instance().kill(timerId); }
