// Per-frame cost of ICDecompress (decode, conversion into the DIB and the
// manager's checks) against libavcodec's decode alone with the same decoder
// settings, for a 640×480 MPEG-4 Part 2 and a 1280×720 H.264 file that
// ffmpeg makes, into 16- and 32-bit output. Passes run in turns, so that the
// shared machine's load falls on all of them alike; the medians are printed.
//   bench_vcm [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "avifile.h"
#include "platform/drivers/codec/ffmpeg/decoder_setup.h"
#include "platform/vcm/formats.h"
#include "vcm.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<BYTE>;
namespace codec = platform::drivers::codec;

struct Clip {
  const char* name;
  int width;
  int height;
  int frames;
  std::string encoding;
};

struct Stream {
  Bytes format;
  DWORD handler = 0;
  std::vector<Bytes> frames;
};

struct Output {
  const char* name;
  WORD bitCount;
  DWORD masks[3];
};

constexpr Output kOutputs[] = {
    {"ICDecompress into 16-bit 565", 16, {0xF800, 0x07E0, 0x001F}},
    {"ICDecompress into 32-bit", 32, {0xFF0000, 0x00FF00, 0x0000FF}},
};

void fail(const std::string& what) {
  std::fprintf(stderr, "bench_vcm: %s\n", what.c_str());
  std::exit(1);
}

void makeClip(const Clip& clip, const std::filesystem::path& path) {
  const std::string command = "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc2=size=" +
                              std::to_string(clip.width) + "x" + std::to_string(clip.height) +
                              ":rate=25 -frames:v " + std::to_string(clip.frames) + " " +
                              clip.encoding + " '" + path.string() + "'";
  if (std::system(command.c_str()) != 0) fail("failed: " + command);
}

Stream readStream(const std::filesystem::path& path) {
  AVIFileInit();
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0)
    fail("cannot open " + path.string());
  Stream out;
  LONG size = 0;
  AVIStreamReadFormat(stream, 0, nullptr, &size);
  out.format.resize(std::size_t(size));
  AVIStreamReadFormat(stream, 0, out.format.data(), &size);
  AVISTREAMINFOA info{};
  AVIStreamInfoA(stream, &info, sizeof info);
  out.handler = info.fccHandler;
  for (LONG n = 0; n < AVIStreamLength(stream); ++n) {
    LONG bytes = 0;
    AVIStreamRead(stream, n, 1, nullptr, 0, &bytes, nullptr);
    Bytes frame(static_cast<std::size_t>(bytes));
    AVIStreamRead(stream, n, 1, frame.data(), bytes, nullptr, nullptr);
    out.frames.push_back(std::move(frame));
  }
  AVIStreamRelease(stream);
  AVIFileExit();
  return out;
}

double millisecondsPerFrame(Clock::duration total, std::size_t frames) {
  return std::chrono::duration<double, std::milli>(total).count() / double(frames);
}

// libavcodec alone: the driver's decoder set-up, packets padded beforehand,
// every picture received and dropped.
double decodeAlone(const Stream& stream) {
  const auto in = platform::vcm::readInputFormat(
      reinterpret_cast<const BITMAPINFOHEADER*>(stream.format.data()));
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
double throughManager(const Stream& stream, const Output& output) {
  Bytes in = stream.format;
  auto* inHeader = reinterpret_cast<BITMAPINFOHEADER*>(in.data());
  Bytes out(std::max<std::size_t>(in.size(), sizeof(BITMAPV4HEADER)));
  std::copy(in.begin(), in.end(), out.begin());
  auto* outHeader = reinterpret_cast<BITMAPV4HEADER*>(out.data());
  outHeader->bV4Size = DWORD(out.size());
  outHeader->bV4BitCount = output.bitCount;
  outHeader->bV4V4Compression = BI_BITFIELDS;
  outHeader->bV4ClrUsed = 0;
  outHeader->bV4RedMask = output.masks[0];
  outHeader->bV4GreenMask = output.masks[1];
  outHeader->bV4BlueMask = output.masks[2];
  outHeader->bV4SizeImage =
      DWORD(output.bitCount / 8 * ((outHeader->bV4Width + 3) / 4 * 4) * outHeader->bV4Height);
  auto* outFormat = reinterpret_cast<BITMAPINFOHEADER*>(out.data());

  const HIC hic = ICLocate(ICTYPE_VIDEO, stream.handler, inHeader, outFormat, ICMODE_DECOMPRESS);
  if (hic == nullptr) fail("no decompressor for the clip");
  if (ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(inHeader),
                    reinterpret_cast<DWORD_PTR>(outFormat)) != ICERR_OK)
    fail("BEGIN failed");
  Bytes bits(outHeader->bV4SizeImage);
  const auto start = Clock::now();
  for (const Bytes& frame : stream.frames) {
    inHeader->biSizeImage = DWORD(frame.size());
    if (ICDecompress(hic, 0, inHeader, const_cast<BYTE*>(frame.data()), outFormat, bits.data()) !=
        ICERR_OK)
      fail("a frame did not decode");
  }
  const double result = millisecondsPerFrame(Clock::now() - start, stream.frames.size());
  ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0);
  ICClose(hic);
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void benchmark(const Clip& clip, const Stream& stream, int rounds) {
  std::vector<double> floor;
  std::vector<std::vector<double>> managed(std::size(kOutputs));
  for (int round = 0; round < rounds; ++round) {
    floor.push_back(decodeAlone(stream));
    for (std::size_t i = 0; i < std::size(kOutputs); ++i)
      managed[i].push_back(throughManager(stream, kOutputs[i]));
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
      {"640x480 MPEG-4 Part 2 (XVID)", 640, 480, 250, "-c:v mpeg4 -vtag XVID -b:v 2M"},
      {"1280x720 H.264", 1280, 720, 150, "-c:v libx264 -b:v 4M"},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("bench_vcm-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Clip& clip : clips) {
    const auto path = dir / "clip.avi";
    makeClip(clip, path);
    benchmark(clip, readStream(path), rounds);
  }
  std::filesystem::remove_all(dir);
}
