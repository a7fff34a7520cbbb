// The sdl audio driver: SDL 2's default output device, audio only. With
// SDL_AUDIODRIVER=disk what it plays lands in SDL_DISKAUDIOFILE.
#include <SDL.h>
#include <alsa/asoundlib.h>
#include <errno.h>  // program_invocation_short_name

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dsound/audio_driver.h"
#include "platform/win32/deferred_exception.h"

namespace platform::dsound {
namespace {

// 480 frames: a period of exactly 10 ms, since SDL's disk and dummy drivers
// pace by the period rounded down to whole milliseconds.
constexpr int kFrequency = 48000;
constexpr int kChannels = 2;
constexpr int kPeriodFrames = kFrequency / 100;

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

class SdlDevice final : public AudioDevice {
 public:
  static std::unique_ptr<AudioDevice> open() {
    auto device = std::unique_ptr<SdlDevice>(new SdlDevice);
    if (!device->subsystem_.started()) {
      sayNoDevice();
      return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kFrequency;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    wanted.samples = kPeriodFrames;
    wanted.callback = &SdlDevice::callback;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to what the hardware wants, and the
    // mixer always sees whole 10 ms periods in this format.
    device->id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device->id_ == 0) {
      sayNoDevice();
      return nullptr;
    }
    return device;
  }

  // Closing waits for a running callback, so no render follows.
  ~SdlDevice() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }

  DeviceFormat format() const override { return {kFrequency, kChannels, kPeriodFrames}; }

  void start(AudioSource& source) override {
    source_.store(&source);
    SDL_PauseAudioDevice(id_, 0);
  }

 private:
  SdlDevice() = default;

  static void SDLCALL callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlDevice*>(user);
    std::memset(stream, 0, std::size_t(bytes));  // silence, whatever render does
    AudioSource* source = self->source_.load();
    if (source == nullptr) return;
    const std::size_t frames = std::size_t(bytes) / (kChannels * sizeof(std::int16_t));
    runDeferringExceptions(
        [&] { source->render(reinterpret_cast<std::int16_t*>(stream), frames); });
  }

  AudioSubsystem subsystem_;
  SDL_AudioDeviceID id_ = 0;
  std::atomic<AudioSource*> source_{nullptr};
};

}  // namespace

const AudioDriver sdlAudioDriver{"sdl", false, &SdlDevice::open};

}  // namespace platform::dsound
