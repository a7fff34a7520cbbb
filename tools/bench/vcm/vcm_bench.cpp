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

#include "platform/drivers/codec/ffmpeg/decoder_setup.h"
#include "platform/vcm/formats.h"
#include "tests/platform/vcm/vcm_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using vcmtest::Bytes;
namespace codec = platform::drivers::codec;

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

// libavcodec alone: the driver's decoder set-up, packets padded beforehand,
// every picture received and dropped.
double decodeAlone(const vcmtest::VideoStream& stream) {
  const auto in = platform::vcm::readInputFormat(&stream.header());
  const auto setup = in ? codec::decoderSetupFor(*in) : std::nullopt;
  codec::CodecContextPtr decoder = setup ? codec::openDecoder(*setup) : nullptr;
  if (!decoder) fail("no decoder for the clip");
  std::vector<codec::PacketPtr> packets;
  for (const Bytes& frame : stream.frames) {
    packets.emplace_back(av_packet_alloc());
    if (av_new_packet(packets.back().get(), int(frame.size())) < 0) fail("out of memory");
    std::memcpy(packets.back()->data, frame.data(), frame.size());
  }
  codec::FramePtr picture(av_frame_alloc());
  const auto start = Clock::now();
  for (const auto& packet : packets) {
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) fail("a frame did not decode");
    while (avcodec_receive_frame(decoder.get(), picture.get()) == 0) av_frame_unref(picture.get());
  }
  return millisecondsPerFrame(Clock::now() - start, packets.size());
}

// The player's way: the output format it builds, one ICDecompress a frame
// with the frame's size put into the input format.
double throughManager(const vcmtest::VideoStream& stream, const vcmtest::OutputKind& kind) {
  vcmtest::Decoding decoding(stream.format, stream.handler, kind);
  if (decoding.beginResult() != ICERR_OK) fail("no decompressor for the clip");
  const auto start = Clock::now();
  for (const Bytes& frame : stream.frames)
    if (decoding.decode(frame) != ICERR_OK) fail("a frame did not decode");
  return millisecondsPerFrame(Clock::now() - start, stream.frames.size());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void benchmark(const Clip& clip, const vcmtest::VideoStream& stream, int rounds) {
  std::vector<double> floor;
  std::vector<std::vector<double>> managed(std::size(kOutputs));
  for (int round = 0; round < rounds; ++round) {
    floor.push_back(decodeAlone(stream));
    for (std::size_t i = 0; i < std::size(kOutputs); ++i)
      managed[i].push_back(throughManager(stream, kOutputs[i].kind));
  }
  const double alone = median(floor);
  std::printf("%s, %zu frames, median of %d rounds:\n", clip.name, stream.frames.size(), rounds);
  std::printf("  %-30s %7.3f ms/frame\n", "libavcodec decode alone", alone);
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    const double through = median(managed[i]);
    std::printf("  %-30s %7.3f ms/frame   ratio %.2f\n", kOutputs[i].name, through, through / alone);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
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
