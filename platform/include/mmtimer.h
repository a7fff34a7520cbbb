// Multimedia timers: periodic or one-shot events whose callbacks run on the
// one timer thread.
#pragma once

#include "mmresult.h"
#include "win32.h"

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

#define CALLBACK
using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

// Arms a timer that first fires `delay` ms from now. Returns its id, or 0
// when it cannot (a delay of 0, a null callback, an unknown kind).
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT kind);

// Ends a timer. From any thread but the timer thread it returns only once no
// callback of that timer runs and none will start, also when the timer was
// already killed (MMSYSERR_INVALPARAM) by its own callback, which still runs;
// from that timer's own callback it returns at once and no further call comes.
MMRESULT timeKillEvent(UINT timerId);
