// Keeps the output device pulling from the mixer only while a buffer plays:
// an open device costs its audio thread a wake-up every period even when it
// plays silence, and SDL's keeps doing so while paused, so an idle device is
// stopped outright.
//
// A new buffer or a Play starts the device at once. A player arms its timer
// between making its buffer and playing it, and its sound keeps the distance
// that Play finds between the timer and the buffer: so Play must find the
// device running, however long a start takes (it may wait for the end of a
// stop that the sound server is slow to let go). The device stops at a check,
// every kIdleCheck while it runs, when no buffer plays and none played at the
// check before, was made or started since: between one and two checks after
// the last buffer stopped, ended or went away. A Stop and a Play in quick
// succession (a player's restart at the end of a file) keep it running,
// since starting again costs a new start latency.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "mmtimer.h"
#include "platform/dsound/audio_driver.h"
#include "platform/dsound/mixer.h"

namespace platform::dsound {

inline constexpr std::chrono::milliseconds kIdleCheck{500};

class DeviceActivity {
 public:
  // Starts the device, which stops at the first check unless a buffer plays.
  DeviceActivity(std::unique_ptr<AudioDevice> device, std::shared_ptr<Mixer> mixer);
  ~DeviceActivity();
  DeviceActivity(const DeviceActivity&) = delete;
  DeviceActivity& operator=(const DeviceActivity&) = delete;

  // After a buffer was made, or its Play marked it playing; without the
  // mixer's lock.
  void wake();
  // The device stops for good and is closed; wake does nothing from
  // now on. Without the mixer's lock.
  void close();

 private:
  static void CALLBACK onCheck(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  void check();
  // Under mutex_.
  void start();
  void stop();

  // Held across the device's start and stop, which wait for the audio
  // thread; that thread takes the mixer's lock, so this one is never taken
  // under it. The check, on the timer thread that players tick on, only
  // tries it.
  std::mutex mutex_;
  std::unique_ptr<AudioDevice> device_;  // null once closed
  const std::shared_ptr<Mixer> mixer_;
  bool running_ = false;
  bool busy_ = false;    // a buffer played at the last check, or one was made or played since
  UINT checkTimer_ = 0;  // armed while the device runs
};

}  // namespace platform::dsound
