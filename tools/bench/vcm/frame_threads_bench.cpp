// Decode time a frame against the frame period for the heaviest streams,
// 1080p60 and 2160p30 H.264 that ffmpeg makes: libavcodec alone on one
// thread and on frame threads, then ICDecompress into 32-bit output as the
// player calls it, told the stream's period so that the decompressor
// chooses its threads, with the pictures it held back. Each on all the
// cores this process may use and again on two of them.
//   bench_frame_threads [--rounds N] [--frames N]
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drivers/codec/ffmpeg/decoder_setup.h"
#include "tests/platform/vcm/vcm_fixtures.h"
#include "tools/bench/common/command_line.h"
#include "tools/bench/common/decode_floor.h"

namespace {

using Clock = std::chrono::steady_clock;
using vcmtest::Bytes;

struct Clip {
  const char* name;
  int width;
  int height;
  DWORD_PTR periodMicroseconds;
};

constexpr const char* kEncoding = "-c:v libx264 -preset veryfast -b:v 20M -pix_fmt yuv420p";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_frame_threads: %s\n", what.c_str());
  std::exit(1);
}

struct Managed {
  double msPerFrame = 0;
  int heldBack = 0;  // frames that gave no picture before the first that did
};

// Every frame, then drains until the last picture is out.
Managed throughManager(const vcmtest::VideoStream& stream, DWORD_PTR periodMicroseconds) {
  vcmtest::Decoding decoding(stream.format, stream.handler, vcmtest::k32);
  if (decoding.beginResult() != ICERR_OK) fail("no decompressor for the clip");
  ICSendMessage(decoding.hic(), ICM_DECOMPRESS_SET_PERIOD, periodMicroseconds, 0);
  Managed managed;
  bool pictured = false;
  const auto start = Clock::now();
  for (const Bytes& frame : stream.frames) {
    const LRESULT result = decoding.decode(frame);
    if (result != ICERR_OK && result != ICERR_DONTDRAW) fail("a frame did not decode");
    pictured = pictured || result == ICERR_OK;
    if (!pictured) ++managed.heldBack;
  }
  while (decoding.drain() == ICERR_OK) {
  }
  const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
  managed.msPerFrame = spent.count() / double(stream.frames.size());
  return managed;
}

// Keeps this process to the first `count` of the cores it may use.
void keepToCores(const cpu_set_t& allowed, int count) {
  cpu_set_t kept;
  CPU_ZERO(&kept);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &kept);
    ++taken;
  }
  if (sched_setaffinity(0, sizeof kept, &kept) != 0) fail("cannot keep to the cores");
}

void benchmark(const Clip& clip, const vcmtest::VideoStream& stream, int rounds) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) fail("cannot read the cores");
  const double period = double(clip.periodMicroseconds) / 1000;
  const int threads = platform::drivers::codec::frameThreadsAvailable();
  std::vector<double> single, threaded, managed;
  int heldBack = 0;
  for (int round = 0; round < rounds; ++round) {
    single.push_back(bench::decodeAloneMs(stream, 1));
    threaded.push_back(bench::decodeAloneMs(stream, threads));
    const Managed through = throughManager(stream, clip.periodMicroseconds);
    managed.push_back(through.msPerFrame);
    heldBack = through.heldBack;
  }
  const auto row = [&](const std::string& what, double ms) {
    std::printf("    %-44s %7.2f ms/frame  %5.2f of the period  %s\n", what.c_str(), ms,
                ms / period, ms <= period ? "keeps up" : "falls behind");
  };
  std::printf("  on %d cores, median of %d rounds:\n", CPU_COUNT(&allowed), rounds);
  row("libavcodec, one thread", bench::median(single));
  row("libavcodec, " + std::to_string(threads) + " frame threads", bench::median(threaded));
  row("ICDecompress told the period, " + std::to_string(heldBack) + " held back",
      bench::median(managed));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  int frames = 60;
  CLI::App app{"Decode time a frame against the period, on one thread and on frame threads",
               "bench_frame_threads"};
  bench::addCount(app, "--rounds", rounds, "passes over each clip");
  bench::addCount(app, "--frames", frames, "frames in each clip", 2);
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) fail("cannot read the cores");
  const Clip clips[] = {
      {"1920x1080 H.264 at 60 fps", 1920, 1080, 16'667},
      {"3840x2160 H.264 at 30 fps", 3840, 2160, 33'333},
  };
  for (const Clip& clip : clips) {
    const vcmtest::TempDir dir;
    const auto file = vcmtest::ffmpegClip(dir, kEncoding, clip.width, clip.height, frames);
    const auto stream = vcmtest::readVideoStream(file);
    std::printf("%s, %zu frames, period %.2f ms:\n", clip.name, stream.frames.size(),
                double(clip.periodMicroseconds) / 1000);
    if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) fail("cannot use the cores");
    benchmark(clip, stream, rounds);
    if (CPU_COUNT(&allowed) > 2) {
      keepToCores(allowed, 2);
      benchmark(clip, stream, rounds);
    }
  }
}
