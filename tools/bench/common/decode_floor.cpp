#include "tools/bench/common/decode_floor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drivers/codec/ffmpeg/decoder_setup.h"
#include "platform/vcm/formats.h"

namespace bench {
namespace {

namespace codec = platform::drivers::codec;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

}  // namespace

double decodeAloneMs(const vcmtest::VideoStream& stream, int threads) {
  const auto in = platform::vcm::readInputFormat(&stream.header());
  const auto setup = in ? codec::decoderSetupFor(*in) : std::nullopt;
  codec::CodecContextPtr decoder = setup ? codec::openDecoder(*setup, threads) : nullptr;
  if (!decoder) fail("no decoder for the clip");
  std::vector<codec::PacketPtr> packets;
  for (const vcmtest::Bytes& frame : stream.frames) {
    packets.emplace_back(av_packet_alloc());
    if (av_new_packet(packets.back().get(), int(frame.size())) < 0) fail("out of memory");
    if (!frame.empty()) std::memcpy(packets.back()->data, frame.data(), frame.size());
  }
  codec::FramePtr picture(av_frame_alloc());
  const auto start = std::chrono::steady_clock::now();
  for (const auto& packet : packets) {
    // A frame that does not decode (an empty one, say) costs what it costs.
    avcodec_send_packet(decoder.get(), packet.get());
    while (avcodec_receive_frame(decoder.get(), picture.get()) == 0) av_frame_unref(picture.get());
  }
  // The pictures still held back (more of them on frame threads) are part
  // of the cost too.
  avcodec_send_packet(decoder.get(), nullptr);
  while (avcodec_receive_frame(decoder.get(), picture.get()) == 0) av_frame_unref(picture.get());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return packets.empty() ? 0 : ms / double(packets.size());
}

}  // namespace bench
