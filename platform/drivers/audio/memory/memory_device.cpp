// The memory audio driver's device: a periodic multimedia timer is its audio
// thread, so that on a manual clock a test steps it period by period.
#include <algorithm>
#include <memory>
#include <mutex>

#include "mmtimer.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "platform/dsound/audio_driver.h"

namespace platform::audio::memory {
namespace {

// What one device has played; it outlives the device for the test to read.
struct Tape {
  std::mutex mutex;
  Recording recording;
};

struct Registry {
  std::mutex mutex;
  DeviceSettings settings;
  std::shared_ptr<Tape> lastTape;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

bool playable(const DeviceSettings& settings) {
  return settings.present && settings.frequency >= 1000 && settings.frequency <= 192000 &&
         settings.frequency % 100 == 0 && settings.channels >= 1 && settings.channels <= 2;
}

class MemoryDevice final : public dsound::AudioDevice {
 public:
  static std::unique_ptr<dsound::AudioDevice> open() {
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (!playable(shared.settings)) return nullptr;
    auto tape = std::make_shared<Tape>();
    shared.lastTape = tape;
    return std::unique_ptr<dsound::AudioDevice>(new MemoryDevice(shared.settings, tape));
  }

  ~MemoryDevice() override {
    if (timer_ != 0) timeKillEvent(timer_);
  }

  dsound::DeviceFormat format() const override { return format_; }

  // The first start sets the device's clock going; a start after a stop
  // goes on with the same clock.
  bool start(dsound::AudioSource& source) override {
    {
      std::lock_guard lock(pulling_);
      source_ = &source;
      pullFrom_ = currentClock().now() + ClockTime(startDelay_);
    }
    if (timer_ != 0) return true;
    startedAt_ = currentClock().now();
    {
      std::lock_guard lock(tape_->mutex);
      tape_->recording.startedAt = startedAt_;
    }
    timer_ = timeSetEvent(UINT(kPeriod.count()), 1, &MemoryDevice::beat,
                          reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
    return true;
  }

  // A beat that takes a period now ends first, as SDL's close waits for its
  // callback.
  void stop() override {
    std::lock_guard lock(pulling_);
    source_ = nullptr;
  }

 private:
  MemoryDevice(const DeviceSettings& settings, std::shared_ptr<Tape> tape)
      : format_{settings.frequency, settings.channels, settings.frequency / 100,
                std::size_t(settings.frequency * settings.latency.count() / 1000)},
        tape_(std::move(tape)),
        period_(format_.periodFrames * format_.channels),
        record_(settings.record),
        clockSkewPpm_(settings.clockSkewPpm),
        startDelay_(settings.startDelay) {
    Recording& recording = tape_->recording;
    recording.frequency = format_.frequency;
    recording.channels = format_.channels;
    recording.periodFrames = format_.periodFrames;
    recording.latency = settings.latency;
  }

  static void CALLBACK beat(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<MemoryDevice*>(user)->takeDuePeriods();
  }

  // Every period that the clock says is due: after a beat came late (the
  // timer thread slept), the missed periods follow at once, so consumption
  // keeps to the clock. While stopped the device takes nothing from the
  // mixer and the periods go by as silence, as a sound card plays none.
  void takeDuePeriods() {
    const ClockTime now = currentClock().now();
    if (now < startedAt_) return;
    const std::int64_t due =
        (now - startedAt_) * (1'000'000 + clockSkewPpm_) / 1'000'000 / ClockTime(kPeriod);
    for (; taken_ < due; ++taken_) {
      const bool pulled = takePeriod(startedAt_ + ClockTime(kPeriod) * (taken_ + 1));
      std::lock_guard lock(tape_->mutex);
      tape_->recording.pulledPeriods += pulled;
      if (!record_) continue;
      tape_->recording.samples.insert(tape_->recording.samples.end(), period_.begin(),
                                      period_.end());
    }
  }

  // True when the period, due at `due`, came from the mixer.
  bool takePeriod(ClockTime due) {
    std::lock_guard lock(pulling_);
    if (source_ == nullptr || due < pullFrom_) {
      std::fill(period_.begin(), period_.end(), 0);
      return false;
    }
    source_->render(period_.data(), format_.periodFrames);
    return true;
  }

  const dsound::DeviceFormat format_;
  const std::shared_ptr<Tape> tape_;
  std::mutex pulling_;  // held while a period is taken, as SDL holds its audio lock
  dsound::AudioSource* source_ = nullptr;  // under pulling_; null while stopped
  ClockTime pullFrom_{};                   // under pulling_: the first period after a start's delay
  ClockTime startedAt_{};
  std::int64_t taken_ = 0;  // periods taken; only the timer thread touches it
  std::vector<std::int16_t> period_;
  const bool record_;
  const std::int64_t clockSkewPpm_;
  const std::chrono::milliseconds startDelay_;
  UINT timer_ = 0;
};

}  // namespace

void configure(const DeviceSettings& settings) {
  std::lock_guard lock(registry().mutex);
  registry().settings = settings;
}

DeviceSettings configuration() {
  std::lock_guard lock(registry().mutex);
  return registry().settings;
}

Recording recording() {
  std::shared_ptr<Tape> tape;
  {
    std::lock_guard lock(registry().mutex);
    tape = registry().lastTape;
  }
  if (!tape) return {};
  std::lock_guard lock(tape->mutex);
  return tape->recording;
}

}  // namespace platform::audio::memory

namespace platform::dsound {
const AudioDriver memoryAudioDriver{"memory", true, &audio::memory::MemoryDevice::open};
}  // namespace platform::dsound
