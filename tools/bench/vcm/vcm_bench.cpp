// Per-frame cost of ICDecompress (decode, conversion into the DIB and the
// manager's checks) against libavcodec's decode alone with the same decoder
// settings, for a 640×480 MPEG-4 Part 2 and a 1280×720 H.264 file that
// ffmpeg makes, into 16- and 32-bit output. Passes run in turns, so that the
// shared machine's load falls on all of them alike; the medians are printed.
//   bench_vcm [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcm/formats.h"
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
  int frames;
  std::string encoding;
};

struct Output {
  const char* name;
  vcmtest::OutputKind kind;
};

constexpr Output kOutputs[] = {
    {"ICDecompress into 16-bit 565", vcmtest::k565},
    {"ICDecompress into 32-bit", vcmtest::k32},
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_vcm: %s\n", what.c_str());
  std::exit(1);
}

double millisecondsPerFrame(Clock::duration total, std::size_t frames) {
  return std::chrono::duration<double, std::milli>(total).count() / double(frames);
}

// The player's way: the output format it builds, one ICDecompress a frame
// with the frame's size put into the input format.
double throughManager(const vcmtest::VideoStream& stream, const vcmtest::OutputKind& kind) {
  vcmtest::Decoding decoding(stream.format, stream.handler, kind);
  if (decoding.beginResult() != ICERR_OK) fail("no decompressor for the clip");
  const auto start = Clock::now();
  // A stream with B-frames gives no picture for its first frame or two.
  for (const Bytes& frame : stream.frames)
    if (const LRESULT result = decoding.decode(frame); result != ICERR_OK && result != ICERR_DONTDRAW)
      fail("a frame did not decode");
  return millisecondsPerFrame(Clock::now() - start, stream.frames.size());
}

void benchmark(const Clip& clip, const vcmtest::VideoStream& stream, int rounds) {
  std::vector<double> floor;
  std::vector<std::vector<double>> managed(std::size(kOutputs));
  for (int round = 0; round < rounds; ++round) {
    floor.push_back(bench::decodeAloneMs(stream));
    for (std::size_t i = 0; i < std::size(kOutputs); ++i)
      managed[i].push_back(throughManager(stream, kOutputs[i].kind));
  }
  const double alone = bench::median(floor);
  std::printf("%s, %zu frames, median of %d rounds:\n", clip.name, stream.frames.size(), rounds);
  std::printf("  %-30s %7.3f ms/frame\n", "libavcodec decode alone", alone);
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    const double through = bench::median(managed[i]);
    std::printf("  %-30s %7.3f ms/frame   ratio %.2f\n", kOutputs[i].name, through, through / alone);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  CLI::App app{"ICDecompress per frame beside libavcodec's decode alone", "bench_vcm"};
  bench::addCount(app, "rounds", rounds, "passes over each clip and output");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  const Clip clips[] = {
      {"640x480 MPEG-4 Part 2 (XVID)", 640, 480, 250, "-c:v mpeg4 -vtag XVID -b:v 2M -pix_fmt yuv420p"},
      {"1280x720 H.264", 1280, 720, 150, "-c:v libx264 -b:v 4M -pix_fmt yuv420p"},
  };
  for (const Clip& clip : clips) {
    const vcmtest::TempDir dir;
    const auto file = vcmtest::ffmpegClip(dir, clip.encoding, clip.width, clip.height, clip.frames);
    benchmark(clip, vcmtest::readVideoStream(file), rounds);
  }
}
