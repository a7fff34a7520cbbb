#include "platform/drivers/codec/ffmpeg/ffmpeg_decompressor.h"

#include <cstring>
#include <ctime>

namespace platform::drivers::codec {
namespace {

// The calling thread's own CPU time, which a busy machine does not swell.
std::int64_t threadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

bool FfmpegDecompressor::begin(const vcm::InputFormat& in, const vcm::OutputFormat& out) {
  end();
  setup_ = decoderSetupFor(in);
  if (!setup_) return false;
  decoder_ = openDecoder(*setup_, threads_);
  packet_.reset(av_packet_alloc());
  received_.reset(av_frame_alloc());
  latest_.reset(av_frame_alloc());
  if (!decoder_ || !packet_ || !received_ || !latest_) {
    end();
    return false;
  }
  converter_.emplace(out);
  return true;
}

void FfmpegDecompressor::end() {
  setup_.reset();
  decoder_.reset();
  pictured_ = false;
  draining_ = false;
  converter_.reset();
  latest_.reset();
  received_.reset();
  packet_.reset();
  input_.reset();
}

bool FfmpegDecompressor::fillPacket(std::span<const BYTE> frame, std::span<const RGBQUAD> palette) {
  // Decoders may read past the end of a packet: the padding must be there,
  // and zero.
  const std::size_t needed = frame.size() + AV_INPUT_BUFFER_PADDING_SIZE;
  // The decoder may still hold a reference to the last packet's bytes, so the buffer is reused
  // only when nobody else shares it. A new one gets a quarter extra: a need of 4000 bytes
  // allocates 5000, which serves later frames up to that size.
  if (!input_ || std::size_t(input_->size) < needed || !av_buffer_is_writable(input_.get())) {
    input_.reset(av_buffer_alloc(needed + needed / 4));
    if (!input_) return false;
  }
  std::memcpy(input_->data, frame.data(), frame.size());
  std::memset(input_->data + frame.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);

  av_packet_unref(packet_.get());
  packet_->buf = av_buffer_ref(input_.get());
  if (packet_->buf == nullptr) return false;
  packet_->data = input_->data;
  packet_->size = int(frame.size());
  packet_->flags = AV_PKT_FLAG_KEY;
  return palette.empty() || attachPalette(paletteWords(palette));
}

bool FfmpegDecompressor::attachPalette(const PaletteWords& words) {
  // Until a first picture the palette goes with every packet, since decompress() may have replaced
  // the decoder with one that never saw it.
  if (pictured_ && words == givenPalette_) return true;
  std::uint8_t* side = av_packet_new_side_data(packet_.get(), AV_PKT_DATA_PALETTE, sizeof words);
  if (side == nullptr) return false;
  std::memcpy(side, words.data(), sizeof words);
  givenPalette_ = words;
  return true;
}

vcm::DecodeResult FfmpegDecompressor::decode() {
  const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (sent < 0) return vcm::DecodeResult::failed;
  int received;
  bool pictured = false;
  // Keeps only the last picture when several are ready. The loop ends on EAGAIN when the decoder
  // wants more input, which without a picture means noPicture.
  while ((received = avcodec_receive_frame(decoder_.get(), received_.get())) == 0) {
    av_frame_unref(latest_.get());
    av_frame_move_ref(latest_.get(), received_.get());
    pictured = true;
  }
  if (pictured) return vcm::DecodeResult::picture;
  return received == AVERROR(EAGAIN) ? vcm::DecodeResult::noPicture : vcm::DecodeResult::failed;
}

// The first frame is a key frame: it begins the stream as well on the new
// decoder, which holds no picture yet. A frame that failed chooses nothing.
vcm::DecodeResult FfmpegDecompressor::decodeChoosingThreads(std::span<const BYTE> frame,
                                                            std::span<const RGBQUAD> palette) {
  const std::int64_t started = threadCpuNanoseconds();
  const auto decoded = decode();
  if (decoded == vcm::DecodeResult::failed) return decoded;
  threadsChosen_ = true;
  const std::int64_t spentMicroseconds = (threadCpuNanoseconds() - started) / 1000;
  const int available = frameThreadsAvailable();
  if (2 * spentMicroseconds <= framePeriodMicroseconds_ || available <= 1) return decoded;
  threads_ = available;
  av_frame_unref(latest_.get());
  decoder_ = openDecoder(*setup_, threads_);
  if (!decoder_ || !fillPacket(frame, palette)) return vcm::DecodeResult::failed;
  return decode();
}

vcm::DecodeResult FfmpegDecompressor::convertLatest(BYTE* bits) {
  pictured_ = true;
  const bool converted = converter_->convert(*latest_, bits);
  av_frame_unref(latest_.get());
  return converted ? vcm::DecodeResult::picture : vcm::DecodeResult::failed;
}

void FfmpegDecompressor::beginAnew() {
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
}

vcm::DecodeResult FfmpegDecompressor::decompress(std::span<const BYTE> frame,
                                                 std::span<const RGBQUAD> palette, BYTE* bits) {
  if (!decoder_ || !fillPacket(frame, palette)) return vcm::DecodeResult::failed;
  if (draining_) beginAnew();
  const auto decoded = threadsChosen_ ? decode() : decodeChoosingThreads(frame, palette);
  if (decoded == vcm::DecodeResult::failed && !pictured_)
    decoder_ = openDecoder(*setup_, threads_);
  if (decoded != vcm::DecodeResult::picture) return decoded;
  return convertLatest(bits);
}

// One picture a call, in display order, as the frames would have given
// them; at the end the decoder is flushed, ready for a stream again.
vcm::DecodeResult FfmpegDecompressor::drain(BYTE* bits) {
  if (!decoder_) return vcm::DecodeResult::failed;
  if (!draining_) {
    if (avcodec_send_packet(decoder_.get(), nullptr) < 0) return vcm::DecodeResult::failed;
    draining_ = true;
  }
  av_frame_unref(latest_.get());
  const int received = avcodec_receive_frame(decoder_.get(), latest_.get());
  if (received == 0) return convertLatest(bits);
  beginAnew();
  return received == AVERROR_EOF ? vcm::DecodeResult::noPicture : vcm::DecodeResult::failed;
}

// Decoding goes back to one thread until the first frame after this one
// shows whether it needs more.
void FfmpegDecompressor::setFramePeriod(std::int64_t microseconds) {
  framePeriodMicroseconds_ = microseconds;
  threadsChosen_ = microseconds <= 0;
  if (threads_ == 1) return;
  threads_ = 1;
  if (setup_) decoder_ = openDecoder(*setup_, threads_);
}

}  // namespace platform::drivers::codec
