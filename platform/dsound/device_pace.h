// Keeps the buffers playing at their own rate by the system's clock when the
// output device's clock runs a little fast or slow. A sound server's clock
// may be off by a few hundred parts per million; a player writes each slot of
// its looping buffer a few tens of milliseconds before the play position
// reaches it, by the system's clock, so a device that gains on that clock
// would overtake the writer within minutes and play the sound of a second
// before.
//
// Before each period the mixer asks how many frames the buffers give for
// it: one fewer while the device is to be held back (a frame is heard
// twice), one more while it is to catch up (a frame is left out), else as
// many as the device takes: at most a frame a period, enough for a clock off
// by 2000 parts per million. A device that took nothing for a while was
// held, not slow: its pace is learnt afresh. A device takes its periods in
// bursts and now and then late, never early: so each second the furthest
// that the buffers got ahead of the clock is compared with that of the
// device's second second (the first has its start's burst), and a
// difference of more than kTolerance is made up from then on.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/win32/clock.h"
#include "win32.h"

namespace platform::dsound {

class DevicePace {
 public:
  explicit DevicePace(DWORD frequency) : frequency_(frequency) {}

  // The device starts (again): its pace is learnt afresh.
  void restart();
  // The frames the buffers give for the device's next `frames`, taken at `now`.
  std::size_t framesFor(std::size_t frames, ClockTime now);

 private:
  void endSecond();
  std::size_t correct(std::size_t frames);

  DWORD frequency_;
  std::optional<ClockTime> firstTaken_;  // when the device took its first period
  std::optional<ClockTime> lastTaken_;   // and its latest
  ClockTime secondBegan_{};
  double given_ = 0;  // frames the buffers gave since the first period
  double furthestAhead_ = 0;  // this second's, in seconds
  int seconds_ = 0;           // whole seconds measured since the first period
  std::optional<double> settledAhead_;
  long pending_ = 0;  // frames to make up: > 0 to hold back, < 0 to catch up
  long correctedSinceFurthest_ = 0;  // frames made up since this second's furthest point
};

}  // namespace platform::dsound
