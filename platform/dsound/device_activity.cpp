#include "platform/dsound/device_activity.h"

#include <utility>

namespace platform::dsound {

DeviceActivity::DeviceActivity(std::unique_ptr<AudioDevice> device, std::shared_ptr<Mixer> mixer)
    : device_(std::move(device)), mixer_(std::move(mixer)) {
  std::lock_guard lock(mutex_);
  start();
}

DeviceActivity::~DeviceActivity() { close(); }

void DeviceActivity::wake() {
  std::lock_guard lock(mutex_);
  if (!device_) return;
  busy_ = true;
  if (!running_) start();
}

void DeviceActivity::close() {
  std::unique_ptr<AudioDevice> device;
  UINT timer = 0;
  {
    std::lock_guard lock(mutex_);
    device = std::move(device_);
    running_ = false;
    timer = std::exchange(checkTimer_, 0);
  }
  // Outside the lock: this waits for a check that runs now, which takes it
  // and finds nothing to do.
  if (timer != 0) timeKillEvent(timer);
  device.reset();
}

void CALLBACK DeviceActivity::onCheck(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<DeviceActivity*>(user)->check();
}

// A start under way (waiting for the device) or a close leaves this check
// out: the next one comes a period later.
void DeviceActivity::check() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !running_) return;
  bool playing = false;
  {
    std::lock_guard mixing(mixer_->mutex());
    playing = mixer_->anyPlaying();
  }
  if (!playing && !busy_) stop();
  busy_ = playing;
}

void DeviceActivity::start() {
  {
    std::lock_guard mixing(mixer_->mutex());
    mixer_->deviceStarts();
  }
  running_ = device_->start(*mixer_);
  if (running_ && checkTimer_ == 0) {
    checkTimer_ = timeSetEvent(UINT(kIdleCheck.count()), UINT(kIdleCheck.count() / 10),
                               &DeviceActivity::onCheck, reinterpret_cast<DWORD_PTR>(this),
                               TIME_PERIODIC);
  }
}

void DeviceActivity::stop() {
  device_->stop();
  running_ = false;
  // From the check itself, on the timer thread: this returns at once.
  timeKillEvent(std::exchange(checkTimer_, 0));
}

}  // namespace platform::dsound
