// The result codes that the multimedia services share: timers and the audio
// compression manager.
#pragma once

#include "win32.h"

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;        // the call failed
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;  // not an open handle
constexpr MMRESULT MMSYSERR_NOMEM = 7;        // out of memory
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;   // a flag that the call does not know
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;  // an argument out of its range
