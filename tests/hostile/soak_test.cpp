// Many opens in one process, as a person who goes through a folder of
// files: open, play a second, stop, by turns a file with sound and one
// without. Memory must settle, and nothing may stay behind: no thread, no
// timer. Prints the resident memory before and after.
#include <gtest/gtest.h>

#include <cstdio>

#include "base_files.h"
#include "platform/mmtimer/timer_service.h"
#include "playback_rig.h"
#include "process_probe.h"

#ifdef HOSTILE_ADDRESS_SANITIZER
// Freed memory waits in the sanitizer's quarantine, resident, before it is
// reused: a small one fills within the first cycles, so that what grows
// after them is the program's.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
#endif

namespace hostile {
namespace {

constexpr int kCycles = 500;
constexpr int kSettled = 50;
constexpr std::chrono::milliseconds kPlay{1000};

TEST(Soak, OpensPlaysAndStopsLeaveNoMemoryThreadOrTimerBehind) {
  const testsupport::TempDir dir;
  const auto withSound = dir.file("with_sound.avi");
  const auto withoutSound = dir.file("without_sound.avi");
  for (const NamedFile& file : ffmpegFiles(dir)) {
    if (file.name == "ffmpeg_mpeg4") writeFile(withSound, file.bytes);
    if (file.name == "ffmpeg_ffvhuff") writeFile(withoutSound, file.bytes);
  }
  const std::size_t before = residentBytes();
  std::size_t settled = 0;
  {
    // A recording of every cycle would grow with them.
    PlaybackRig rig({.sound = {.record = false}});
    const int threads = threadCount();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      const bool sound = cycle % 2 == 0;
      const Outcome outcome = rig.openAndPlay((sound ? withSound : withoutSound).string(), kPlay);
      ASSERT_EQ(outcome.summary(), sound ? "sound and video" : "video only: Soundstream in AVI-File not found")
          << "cycle " << cycle;
      ASSERT_EQ(threadCount(), threads) << "threads after cycle " << cycle;
      if (cycle + 1 == kSettled) settled = residentBytes();
    }
    const std::size_t after = residentBytes();
    std::printf("soak: %d cycles; RSS %.1f MiB before the rig, %.1f MiB after %d cycles, %.1f MiB after %d\n",
                kCycles, double(before) / (1 << 20), double(settled) / (1 << 20), kSettled,
                double(after) / (1 << 20), kCycles);
    std::fflush(stdout);
    EXPECT_LE(double(after), double(settled) * 1.05) << "RSS grew by more than 5 % after the first cycles";
  }
  platform::ClockTime due{};
  EXPECT_FALSE(platform::mmtimer::TimerService::instance().nextDue(due))
      << "a timer is still armed once every player and device is gone";
}

}  // namespace
}  // namespace hostile
