// The sdl audio driver: SDL 2's default output device, audio only. With
// SDL_AUDIODRIVER=disk what it plays lands in SDL_DISKAUDIOFILE.
#include <SDL.h>
#include <alsa/asoundlib.h>
#include <errno.h>  // program_invocation_short_name

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/dsound/audio_driver.h"
#include "platform/win32/deferred_exception.h"

namespace platform::dsound {
namespace {

// 480 frames: a period of exactly 10 ms, since SDL's disk and dummy drivers
// pace by the period rounded down to whole milliseconds.
constexpr int kFrequency = 48000;
constexpr int kChannels = 2;
constexpr int kPeriodFrames = kFrequency / 100;
constexpr std::chrono::milliseconds kPeriod{10};
// SDL's PulseAudio backend asks the server to buffer a single period, so a
// stall of SDL's audio thread longer than 10 ms, common on a busy desktop,
// drops sound. This much buffering only delays what is heard; the mixer is
// still pulled one period at a time.
constexpr const char* kPulseLatencyMilliseconds = "30";

// ALSA, which SDL tries when no sound server answers, writes its own error
// lines to standard error on a machine without a sound card. The program
// says what matters in its own words; ALSA's lines are dropped.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL's audio subsystem, held for as long as a device is open.
class AudioSubsystem {
 public:
  AudioSubsystem() {
    // Without this SDL takes SIGINT and SIGTERM, and they no longer end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    snd_lib_error_set_handler(&quietAlsaError);
    // The user's own setting wins.
    setenv("PULSE_LATENCY_MSEC", kPulseLatencyMilliseconds, 0);
    started_ = SDL_Init(SDL_INIT_AUDIO) == 0;
  }
  ~AudioSubsystem() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  AudioSubsystem(const AudioSubsystem&) = delete;
  AudioSubsystem& operator=(const AudioSubsystem&) = delete;
  bool started() const { return started_; }

 private:
  bool started_;
};

// The program's message box may stand on a screen nobody sees: the
// terminal says it too, with the way to run without sound.
void sayNoDevice() {
  std::fprintf(stderr,
               "%s: no sound output device could be opened; to run without sound, set SDL_AUDIODRIVER=dummy\n",
               program_invocation_short_name);
}

// SDL opens and closes devices without a lock of its own around its table
// of open devices, and this driver's devices open and close on more than
// one thread.
std::mutex openingAndClosing;

class SdlDevice final : public AudioDevice {
 public:
  static std::unique_ptr<AudioDevice> open() {
    auto device = std::unique_ptr<SdlDevice>(new SdlDevice);
    if (!device->subsystem_.started() || !device->openSdlDevice()) {
      sayNoDevice();
      return nullptr;
    }
    return device;
  }

  ~SdlDevice() override {
    if (id_ != 0) closeSdlDevice(id_);
    finishClosing();
  }

  DeviceFormat format() const override {
    return {kFrequency, kChannels, kPeriodFrames, latencyFrames()};
  }

  // SDL's device was closed when stopped: it opens again, on the same
  // terms, and its audio thread's first call comes at once.
  bool start(AudioSource& source) override {
    source_.store(&source);
    if (id_ == 0) finishClosing();
    if (id_ == 0 && !openSdlDevice()) {
      sayNoDevice();
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  // Closed, not only paused: a paused SDL device's audio thread still wakes
  // every period to hand the system a period of silence. Paused at once, so
  // the mixer is called no more; closed on a thread of its own, since SDL's
  // close waits for its audio thread's next turn, which the sound server
  // gives only when it asks for more (seconds later, from a server that has
  // read far ahead), and the caller may be the timer thread players tick on.
  void stop() override {
    if (id_ == 0) return;
    SDL_PauseAudioDevice(id_, 1);
    finishClosing();
    const SDL_AudioDeviceID id = std::exchange(id_, 0);
    try {
      closing_ = std::thread(&SdlDevice::closeSdlDevice, id);
    } catch (const std::system_error&) {
      closeSdlDevice(id);  // no thread to be had: here, then
    }
  }

 private:
  SdlDevice() = default;

  bool openSdlDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = kFrequency;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    wanted.samples = kPeriodFrames;
    wanted.callback = &SdlDevice::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    lastUnprimedCall_.reset();  // before SDL's audio thread starts
    primed_ = false;
    // No changes allowed: SDL converts to what the hardware wants, and the
    // mixer always sees whole 10 ms periods in this format.
    std::lock_guard lock(openingAndClosing);
    id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    return id_ != 0;
  }

  // With PulseAudio, what SDL asked the server to keep buffered: SDL's
  // callback comes when a period of it has played, so the period it gives
  // is heard after the rest. The other backends play what they are given
  // at once, or keep to SDL's own period.
  static std::size_t latencyFrames() {
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* pulseMs = std::getenv("PULSE_LATENCY_MSEC");
    if (driver == nullptr || std::strcmp(driver, "pulseaudio") != 0 || pulseMs == nullptr) return 0;
    const auto asked = std::size_t(std::max(0L, std::strtol(pulseMs, nullptr, 10))) * kFrequency / 1000;
    return asked > kPeriodFrames ? asked - kPeriodFrames : 0;
  }

  static void closeSdlDevice(SDL_AudioDeviceID id) {
    std::lock_guard lock(openingAndClosing);
    SDL_CloseAudioDevice(id);
  }

  void finishClosing() {
    if (closing_.joinable()) closing_.join();
  }

  // A device just opened asks for several periods at once, to fill the
  // sound server's buffer. Taken from the mixer, they would set a buffer
  // that starts playing then as far ahead of the player that writes it just
  // in time; so they go out as silence, and the mixer is pulled from the
  // first call that comes at least half a period after the one before: the
  // device asks at its pace from then on.
  bool primed() {
    if (primed_) return true;
    const auto now = std::chrono::steady_clock::now();
    primed_ = lastUnprimedCall_ && now - *lastUnprimedCall_ >= kPeriod / 2;
    lastUnprimedCall_ = now;
    return primed_;
  }

  static void SDLCALL callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlDevice*>(user);
    std::memset(stream, 0, std::size_t(bytes));  // silence, whatever render does
    AudioSource* source = self->source_.load();
    if (source == nullptr || !self->primed()) return;
    const std::size_t frames = std::size_t(bytes) / (kChannels * sizeof(std::int16_t));
    runDeferringExceptions(
        [&] { source->render(reinterpret_cast<std::int16_t*>(stream), frames); });
  }

  AudioSubsystem subsystem_;
  SDL_AudioDeviceID id_ = 0;
  std::thread closing_;  // the close of the device stopped last
  // SDL's audio thread's, once open.
  std::optional<std::chrono::steady_clock::time_point> lastUnprimedCall_;
  bool primed_ = false;
  std::atomic<AudioSource*> source_{nullptr};
};

}  // namespace

const AudioDriver sdlAudioDriver{"sdl", false, &SdlDevice::open};

}  // namespace platform::dsound
