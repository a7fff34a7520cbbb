#include "platform/dsound/device_pace.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform::dsound {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr ClockTime kSecond = std::chrono::seconds(1);
// Less than a period; more than a device's bursts differ from second to second.
constexpr double kTolerance = 0.002;
// A device that took nothing for this long was held (the process stopped,
// the sound server stalled): what it missed is no drift of its clock, and
// making it up would slip the sound for minutes.
constexpr ClockTime kStall = std::chrono::milliseconds(200);

}  // namespace

void DevicePace::restart() { *this = DevicePace(frequency_); }

std::size_t DevicePace::framesFor(std::size_t frames, ClockTime now) {
  if (lastTaken_ && now - *lastTaken_ > kStall) restart();
  lastTaken_ = now;
  if (!firstTaken_) firstTaken_ = secondBegan_ = now;
  const double ahead = given_ / double(frequency_) - Seconds(now - *firstTaken_).count();
  if (now - secondBegan_ >= kSecond) {
    endSecond();
    secondBegan_ = now;
    furthestAhead_ = ahead;
    correctedSinceFurthest_ = 0;
  } else if (ahead > furthestAhead_) {
    furthestAhead_ = ahead;
    correctedSinceFurthest_ = 0;
  }
  const std::size_t giving = correct(frames);
  given_ += double(giving);
  return giving;
}

// What is to be made up replaces what was: the furthest point of this
// second, less what was made up after it, is where the device stands now.
void DevicePace::endSecond() {
  ++seconds_;
  if (seconds_ == 2) settledAhead_ = furthestAhead_;
  if (!settledAhead_) return;
  const double drift = furthestAhead_ - *settledAhead_;
  pending_ = std::abs(drift) > kTolerance
                 ? std::lround(drift * double(frequency_)) - correctedSinceFurthest_
                 : 0;
}

std::size_t DevicePace::correct(std::size_t frames) {
  if (pending_ == 0 || frames < 2) return frames;
  const long step = pending_ > 0 ? 1 : -1;
  pending_ -= step;
  correctedSinceFurthest_ += step;
  return std::size_t(long(frames) - step);
}

}  // namespace platform::dsound
