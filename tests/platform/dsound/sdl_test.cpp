// DirectSound through the sdl driver, with SDL's disk driver standing in
// for a sound card: what is played lands in a file.
#include <errno.h>  // program_invocation_short_name
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "dsound_fixture.h"
#include "mmtimer.h"
#include "platform/dsound/audio_drivers.h"
#include "platform/dsound/device_activity.h"

using namespace dsound_test;
using namespace std::chrono_literals;

namespace {

// Sets environment variables for the lifetime of this object.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      previous_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : previous_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> previous_;
};

std::string tempFile(const std::string& name) {
  return testing::TempDir() + "avishow_dsound_" + std::to_string(getpid()) + "_" + name;
}

std::vector<std::int16_t> readSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Waits in real time for what the audio thread makes true.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::int16_t sampleOf(std::size_t i) { return std::int16_t(i % 30000 + 1); }

}  // namespace

TEST(SdlAudio, FailsWhenSdlHasNoSuchAudioDriverAndRecovers) {
  platform::dsound::ScopedAudioDriver sdl("sdl");
  {
    ScopedEnvironment environment({{"SDL_AUDIODRIVER", "no-such-audio-driver"}});
    LPDIRECTSOUND directSound = reinterpret_cast<LPDIRECTSOUND>(std::uintptr_t{0xBAD});
    EXPECT_EQ(DirectSoundCreate(nullptr, &directSound, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(directSound, nullptr);
  }
  const std::string path = tempFile("recovers.raw");
  ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path}});
  Held<IDirectSound> directSound;
  EXPECT_EQ(DirectSoundCreate(nullptr, directSound.out(), nullptr), DS_OK)
      << "a driver that exists, after one that did not";
  directSound.reset();
  std::remove(path.c_str());
}

// What the process writes to standard error while `body` runs.
template <typename Body>
std::string standardErrorOf(Body body) {
  const std::string path = tempFile("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* capture = std::fopen(path.c_str(), "w");
  dup2(fileno(capture), STDERR_FILENO);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  std::ifstream file(path);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return text;
}

TEST(SdlAudio, WithoutADeviceStandardErrorHoldsOnlyOurLineNotAlsas) {
  platform::dsound::ScopedAudioDriver sdl("sdl");
  // ALSA without its configuration can open no device and says so loudly.
  ScopedEnvironment environment({{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", "/nonexistent"}});
  LPDIRECTSOUND directSound = nullptr;
  const std::string said = standardErrorOf(
      [&] { EXPECT_EQ(DirectSoundCreate(nullptr, &directSound, nullptr), DSERR_NODRIVER); });
  EXPECT_EQ(said, std::string(program_invocation_short_name) +
                      ": no sound output device could be opened; to run without sound, set "
                      "SDL_AUDIODRIVER=dummy\n");
}

// Whether SDL runs an audio thread for an output device ("SDLAudioP" and
// the device's number): it does while the device is open.
bool sdlOutputThreadRuns() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudioP", 0) == 0) return true;
  }
  return false;
}

// Played once, then again after the device stopped, which closed SDL's
// device and with it the file: the file opened again holds the second play.
TEST(SdlAudio, PlayedBytesReachTheDiskDriversFileInOrderAlsoAfterTheDeviceStopped) {
  platform::dsound::ScopedAudioDriver sdl("sdl");
  const std::string path = tempFile("in_order.raw");
  ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path}});
  Held<IDirectSound> directSound;
  ASSERT_EQ(DirectSoundCreate(nullptr, directSound.out(), nullptr), DS_OK);
  ASSERT_EQ(directSound->SetCooperativeLevel(someWindow(), DSSCL_NORMAL), DS_OK);

  // A quarter of a second in the device's own format, played once.
  constexpr std::size_t kFrames = 12000;
  std::vector<std::int16_t> stereo;
  for (std::size_t i = 0; i < kFrames; ++i) {
    stereo.push_back(sampleOf(i));
    stereo.push_back(std::int16_t(-sampleOf(i)));
  }
  WAVEFORMATEX format = pcm(48000, 2, 16);
  DSBUFFERDESC description = describe(DWORD(kFrames * 4), &format);
  Held<IDirectSoundBuffer> buffer;
  ASSERT_EQ(directSound->CreateSoundBuffer(&description, buffer.out(), nullptr), DS_OK);
  ASSERT_TRUE(writeBytes(buffer.p, 0, bytesOf(stereo)));
  for (const char* pass : {"the first play", "the play after the device stopped"}) {
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK) << pass;
    // SDL's thread names itself a moment after the device has opened.
    EXPECT_TRUE(eventually([] { return sdlOutputThreadRuns(); })) << pass << ": SDL's device is open from Play on";
    ASSERT_TRUE(eventually([&] { return statusOf(buffer.p) == 0; })) << pass << ": it never ended";
    ASSERT_TRUE(eventually([] { return !sdlOutputThreadRuns(); }))
        << pass << ": SDL's device stays open with nothing playing";

    const std::vector<std::int16_t> samples = readSamples(path);
    std::size_t start = 0;
    while (start < samples.size() && samples[start] == 0) ++start;
    ASSERT_EQ(start % 2, 0u) << pass << ": sound starts on a frame";
    ASSERT_GE(samples.size(), start + stereo.size()) << pass << ": the file ends early";
    std::size_t wrong = 0;
    std::optional<std::size_t> firstWrong;
    for (std::size_t i = 0; i < stereo.size(); ++i) {
      if (samples[start + i] != stereo[i]) {
        ++wrong;
        if (!firstWrong) firstWrong = i;
      }
    }
    EXPECT_EQ(wrong, 0u) << pass << ": first wrong sample " << firstWrong.value_or(0) << ": got "
                         << samples[start + firstWrong.value_or(0)] << ", expected "
                         << stereo[firstWrong.value_or(0)];
    std::size_t after = 0;
    for (std::size_t i = start + stereo.size(); i < samples.size(); ++i) after += samples[i] != 0;
    EXPECT_EQ(after, 0u) << pass << ": samples that are not silence after the sound";
  }
  buffer.reset();
  directSound.reset();
  std::remove(path.c_str());
}

// SDL's close waits for its audio thread's next turn, which a sound server
// may hold back for seconds; the disk driver's delay stands in for such a
// server. The device stops, with nothing playing, at its first idle check,
// on the timer thread that players tick on: a timer due while SDL's thread
// still waits must still come.
TEST(SdlAudio, ADeviceThatStopsLeavesTheTimerThreadFreeWhileSdlClosesIt) {
  platform::dsound::ScopedAudioDriver sdl("sdl");
  ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"},
                                 {"SDL_DISKAUDIOFILE", "/dev/null"},
                                 {"SDL_DISKAUDIODELAY", "6000"}});
  Held<IDirectSound> directSound;
  ASSERT_EQ(DirectSoundCreate(nullptr, directSound.out(), nullptr), DS_OK);
  ASSERT_TRUE(eventually([] { return sdlOutputThreadRuns(); }));
  std::this_thread::sleep_for(3 * platform::dsound::kIdleCheck);

  struct Witness {
    std::atomic<bool> came{false};
    std::atomic<bool> sdlThreadRan{false};
    static void CALLBACK note(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
      auto* self = reinterpret_cast<Witness*>(user);
      self->sdlThreadRan = sdlOutputThreadRuns();
      self->came = true;
    }
  } witness;
  ASSERT_NE(timeSetEvent(50, 5, &Witness::note, reinterpret_cast<DWORD_PTR>(&witness), TIME_ONESHOT),
            0u);
  ASSERT_TRUE(eventually([&] { return witness.came.load(); }));
  EXPECT_TRUE(witness.sdlThreadRan) << "the timer came only once SDL had closed the device";
  directSound.reset();
  EXPECT_FALSE(sdlOutputThreadRuns()) << "released, the object closed the device";
}

// The UI thread and the timer thread call a buffer while SDL's audio thread
// mixes it: as a player does, plus buffers coming and going.
TEST(SdlAudio, BuffersTakeCallsFromTwoThreadsWhileTheAudioThreadMixes) {
  platform::dsound::ScopedAudioDriver sdl("sdl");
  ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}});
  Held<IDirectSound> directSound;
  ASSERT_EQ(DirectSoundCreate(nullptr, directSound.out(), nullptr), DS_OK);
  ASSERT_EQ(directSound->SetCooperativeLevel(someWindow(), DSSCL_NORMAL), DS_OK);
  WAVEFORMATEX format = pcm(22050, 2, 16);
  constexpr DWORD kSlots = 25;
  constexpr DWORD kSlotBytes = 22050 * 4 / kSlots;
  DSBUFFERDESC description = describe(kSlots * kSlotBytes, &format);
  Held<IDirectSoundBuffer> buffer;
  ASSERT_EQ(directSound->CreateSoundBuffer(&description, buffer.out(), nullptr), DS_OK);

  struct Player {
    IDirectSoundBuffer* buffer;
    std::atomic<int> ticks{0};
    std::atomic<int> failures{0};
    static void CALLBACK tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
      auto* self = reinterpret_cast<Player*>(user);
      const int t = self->ticks++;
      const std::vector<BYTE> chunk(kSlotBytes, BYTE(t));
      if (!writeBytes(self->buffer, DWORD(t % kSlots) * kSlotBytes, chunk)) ++self->failures;
      if (t % kSlots == kSlots - 1) {  // the restart at the end of a file
        self->failures += self->buffer->Stop() != DS_OK;
        self->failures += self->buffer->SetCurrentPosition(0) != DS_OK;
        self->failures += self->buffer->Play(0, 0, DSBPLAY_LOOPING) != DS_OK;
      }
    }
  } player{buffer.p};
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const UINT timer =
      timeSetEvent(40, 5, &Player::tick, reinterpret_cast<DWORD_PTR>(&player), TIME_PERIODIC);
  ASSERT_NE(timer, 0u);

  int uiFailures = 0;
  // Until the timer thread has gone twice through the buffer, restarts
  // included, however slow the machine.
  const auto until = std::chrono::steady_clock::now() + 120s;
  bool ticked = true;
  for (int round = 0; player.ticks < int(2 * kSlots + 1); ++round) {
    if (std::chrono::steady_clock::now() > until) {
      ticked = false;
      break;
    }
    DWORD play = 0;
    DWORD write = 0;
    DWORD status = 0;
    uiFailures += buffer->GetCurrentPosition(&play, &write) != DS_OK;
    uiFailures += play >= description.dwBufferBytes || write >= description.dwBufferBytes;
    uiFailures += buffer->GetStatus(&status) != DS_OK;
    WAVEFORMATEX other = pcm(11025, 1, 8);
    DSBUFFERDESC otherDescription = describe(1103, &other);
    Held<IDirectSoundBuffer> passing;
    uiFailures +=
        directSound->CreateSoundBuffer(&otherDescription, passing.out(), nullptr) != DS_OK;
    if (passing.p) uiFailures += passing->Play(0, 0, round % 2 ? DSBPLAY_LOOPING : 0) != DS_OK;
    std::this_thread::sleep_for(3ms);
  }
  EXPECT_EQ(timeKillEvent(timer), TIMERR_NOERROR);
  EXPECT_TRUE(ticked) << "the timer stopped after " << player.ticks.load() << " ticks";
  EXPECT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(uiFailures, 0);
  EXPECT_EQ(player.failures.load(), 0);
}
