// The DirectSound mixer's cost and timing:
//  - CPU time per second of sound, for one and several buffers, with and
//    without conversion, mixing straight into memory on this thread;
//  - the start latency (Play to the mixer's first byte) and the read-ahead
//    (write position minus play position), measured through DirectSound on
//    the sdl driver (SDL's disk driver into /dev/null unless SDL_AUDIODRIVER
//    says otherwise) and on the memory driver, both on the real clock: with
//    the device running (Play soon after Stop), and with the device stopped
//    (Play once it has stopped for want of a playing buffer), where the
//    latency includes starting the device again.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsound.h"
#include "platform/dsound/audio_drivers.h"
#include "platform/dsound/device_activity.h"
#include "platform/dsound/mixer.h"
#include "platform/dsound/voice.h"
#include "tools/bench/common/command_line.h"

using namespace platform::dsound;
using namespace std::chrono_literals;

namespace {

constexpr DeviceFormat kDevice{48000, 2, 480};

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct MixCase {
  const char* name;
  PcmFormat format;
  int buffers;
};

// Microseconds of CPU per second of sound: the best of three runs.
double mixCost(const MixCase& c, int seconds) {
  Mixer mixer(kDevice);
  std::vector<std::unique_ptr<Voice>> voices;
  const bool asDevice = playsUnconverted(c.format, kDevice);
  for (int i = 0; i < c.buffers; ++i) {
    auto converter = asDevice ? nullptr : formatConversion().make(c.format, kDevice);
    voices.push_back(std::make_unique<Voice>(c.format, c.format.frequency * c.format.blockBytes(),
                                             kDevice, std::move(converter)));
    BYTE* data = voices.back()->data();
    for (std::size_t b = 0; b < voices.back()->bytes(); ++b) data[b] = BYTE(b * 7 + i);
    voices.back()->play(true);
    std::lock_guard lock(mixer.mutex());
    mixer.attach(*voices.back());
  }
  std::vector<std::int16_t> out(kDevice.periodFrames * kDevice.channels);
  const std::size_t periods = std::size_t(seconds) * kDevice.frequency / kDevice.periodFrames;
  // One second first, so that caches, pages and the CPU's clock settle.
  for (std::size_t p = 0; p < periods / std::size_t(seconds); ++p) {
    mixer.render(out.data(), kDevice.periodFrames);
  }
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double start = threadCpuSeconds();
    for (std::size_t p = 0; p < periods; ++p) mixer.render(out.data(), kDevice.periodFrames);
    best = std::min(best, (threadCpuSeconds() - start) / seconds * 1e6);
  }
  std::lock_guard lock(mixer.mutex());
  for (auto& voice : voices) mixer.detach(*voice);
  return best;
}

double ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Timing {
  std::vector<double> latencies;  // ms from Play to the mixer's first byte
  double mostAheadMs = 0;         // the largest write minus play position
  double meanAheadMs = 0;
};

// Plays a one-second looping buffer `rounds` times, polling its positions,
// with `rest` and a few ms more between a Stop and the next Play.
bool measureTiming(const char* driver, int rounds, std::chrono::milliseconds rest,
                   Timing& timing) {
  ScopedAudioDriver chosen(driver);
  LPDIRECTSOUND directSound = nullptr;
  if (DirectSoundCreate(nullptr, &directSound, nullptr) != DS_OK) return false;
  directSound->SetCooperativeLevel(reinterpret_cast<HWND>(std::uintptr_t{1}), DSSCL_NORMAL);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  DSBUFFERDESC description{sizeof(DSBUFFERDESC), 0, 192000, 0, &format};
  LPDIRECTSOUNDBUFFER buffer = nullptr;
  if (directSound->CreateSoundBuffer(&description, &buffer, nullptr) != DS_OK) return false;
  double aheadSum = 0;
  long aheadCount = 0;
  for (int round = 0; round < rounds; ++round) {
    buffer->SetCurrentPosition(0);
    std::this_thread::sleep_for(rest + std::chrono::microseconds(1000 + 1700 * round % 10000));
    const auto played = std::chrono::steady_clock::now();
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    bool started = false;
    while (std::chrono::steady_clock::now() - played < 300ms) {
      DWORD play = 0;
      DWORD write = 0;
      buffer->GetCurrentPosition(&play, &write);
      if (!started && write != 0) {
        timing.latencies.push_back(ms(std::chrono::steady_clock::now() - played));
        started = true;
      }
      if (started) {
        const double ahead = double((write + 192000 - play) % 192000) / 192.0;
        timing.mostAheadMs = std::max(timing.mostAheadMs, ahead);
        aheadSum += ahead;
        ++aheadCount;
      }
      std::this_thread::sleep_for(200us);
    }
    buffer->Stop();
  }
  timing.meanAheadMs = aheadCount ? aheadSum / double(aheadCount) : 0;
  buffer->Release();
  directSound->Release();
  return true;
}

void printTiming(const char* name, Timing timing) {
  std::sort(timing.latencies.begin(), timing.latencies.end());
  if (timing.latencies.empty()) {
    std::printf("%-32s no start seen\n", name);
    return;
  }
  std::printf(
      "%-32s start latency min %5.1f  median %5.1f  max %5.1f ms (%zu plays);"
      "  read-ahead max %5.1f  mean %5.1f ms\n",
      name, timing.latencies.front(), timing.latencies[timing.latencies.size() / 2],
      timing.latencies.back(), timing.latencies.size(), timing.mostAheadMs, timing.meanAheadMs);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  int rounds = 20;
  CLI::App app{"The DirectSound mixer's cost and timing", "bench_dsound_mixer"};
  bench::addCount(app, "seconds", seconds, "seconds of sound mixed for each cost");
  bench::addCount(app, "rounds", rounds, "plays for each timing");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  const MixCase cases[] = {
      {"1 buffer, device format", {48000, 2}, 1},
      {"1 buffer, 48 kHz mono", {48000, 1}, 1},
      {"1 buffer, 44.1 kHz stereo", {44100, 2}, 1},
      {"1 buffer, 22.05 kHz 8-bit mono", {22050, 1, SampleType::u8}, 1},
      {"1 buffer, 48 kHz 24-bit 5.1", {48000, 6, SampleType::s24}, 1},
      {"1 buffer, 96 kHz float stereo", {96000, 2, SampleType::f32}, 1},
      {"4 buffers, device format", {48000, 2}, 4},
      {"4 buffers, 44.1 kHz stereo", {44100, 2}, 4},
      {"16 buffers, device format", {48000, 2}, 16},
      {"16 buffers, 44.1 kHz stereo", {44100, 2}, 16},
  };
  std::printf("Mixer CPU per second of sound into 48 kHz stereo (%d s mixed, best of 3)\n",
              seconds);
  for (const MixCase& c : cases) {
    const double us = mixCost(c, seconds);
    std::printf("  %-32s %8.1f us/s  (%.3f %% of a core)\n", c.name, us, us / 1e4);
  }

  std::printf("\nTiming on the real clock, %d plays each\n", rounds);
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  const std::string sdlName = std::string("  sdl (") + std::getenv("SDL_AUDIODRIVER") + ")";
  // Past the device's second check after the Stop: it has stopped by then.
  const auto stopped = 2 * kIdleCheck + 100ms;
  const struct {
    const char* device;
    std::chrono::milliseconds rest;
    int rounds;
  } devices[] = {{"running", 0ms, rounds}, {"stopped", stopped, std::max(3, rounds / 4)}};
  for (const char* driver : {"sdl", "memory"}) {
    for (const auto& c : devices) {
      Timing timing;
      const std::string name = (std::string(driver) == "sdl" ? sdlName : std::string("  ") + driver) +
                               ", " + c.device;
      if (!measureTiming(driver, c.rounds, c.rest, timing)) {
        std::printf("%-32s no device\n", name.c_str());
        continue;
      }
      printTiming(name.c_str(), timing);
    }
  }
  return 0;
}
