#include "platform/drivers/codec/ffmpeg/sound_conversion.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace platform::drivers::codec {
namespace {

// Small blocks (µ-law's one byte a sample) go to the decoder a kilobyte
// at a time; an ADPCM block is a packet of its own, as its decoders take it.
constexpr std::size_t kGroupedBlockBytes = 1024;
constexpr std::size_t kLargestGroupedBlock = 64;
// The most samples a channel of one packet holds for codecs cut by a parser
// or by chunks: AAC's 2048 (with SBR), DTS's 4096, and room.
constexpr std::size_t kMaxFrameSamples = 8192;
// One call's destination never needs more than this.
constexpr std::size_t kMaxDestinationBytes = 1u << 20;

AVSampleFormat pcmSampleFormat(const acm::PcmFormat& out) {
  return out.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
}

}  // namespace

std::unique_ptr<SoundConversion> SoundConversion::open(const SoundDecoderSetup& setup,
                                                       const acm::PcmFormat& out) {
  CodecContextPtr decoder = openSoundDecoder(setup);
  if (!decoder) return nullptr;
  std::unique_ptr<SoundConversion> conversion(new SoundConversion(setup, std::move(decoder), out));
  if (!conversion->packet_ || !conversion->frame_) return nullptr;
  if (setup.framing == Framing::parsed && !conversion->parser_) return nullptr;
  return conversion;
}

SoundConversion::SoundConversion(const SoundDecoderSetup& setup, CodecContextPtr decoder,
                                 const acm::PcmFormat& out)
    : setup_(setup), out_(out), decoder_(std::move(decoder)), packet_(av_packet_alloc()),
      frame_(av_frame_alloc()) {
  if (setup_.framing == Framing::parsed) parser_.reset(av_parser_init(setup_.codec));
}

// The source jumps: nothing of what came before may sound after it. A new
// decoder, since a flushed one (AAC's) does not decode its first frames
// as a new one does, so that a jump to the start would not sound as the start.
void SoundConversion::restart() {
  if (CodecContextPtr fresh = openSoundDecoder(setup_))
    decoder_ = std::move(fresh);
  else
    avcodec_flush_buffers(decoder_.get());
  if (parser_) parser_.reset(av_parser_init(setup_.codec));
  parserFlushed_ = false;
  resampler_.reset();
  resamplerShape_ = {};
  pending_.clear();
  pendingFrom_ = 0;
}

std::size_t SoundConversion::packetBytes() const {
  const std::size_t block = std::size_t(std::max(setup_.blockAlign, 1));
  return block > kLargestGroupedBlock ? block : block * (kGroupedBlockBytes / block);
}

// The most destination bytes that one packet makes: a frame's samples, or a
// packet of blocks at no fewer than 2 bits a sample, at the destination rate.
std::size_t SoundConversion::packetBound() const {
  const std::size_t samples =
      setup_.framing == Framing::blocks ? packetBytes() * 4 + 8 : kMaxFrameSamples;
  const std::size_t frequency = std::size_t(std::max(setup_.frequency, 1));
  const std::size_t resampled = samples * out_.frequency / frequency + 64;
  return resampled * out_.blockBytes();
}

std::size_t SoundConversion::destinationBytesFor(std::size_t sourceBytes) const {
  std::size_t packets = 1;
  if (setup_.framing == Framing::blocks) packets = sourceBytes / packetBytes() + 1;
  // A parsed stream's frames are as long as its byte rate says, where it says one.
  if (setup_.framing == Framing::parsed && setup_.bitRate > 0) {
    const std::size_t nominal =
        sourceBytes * 8 * out_.frequency * out_.blockBytes() / std::size_t(setup_.bitRate);
    return std::min(kMaxDestinationBytes, nominal + packetBound());
  }
  return std::min(kMaxDestinationBytes, packets * packetBound());
}

std::size_t SoundConversion::sourceBytesFor(std::size_t destinationBytes) const {
  const std::size_t perSecond = std::size_t(out_.frequency) * out_.blockBytes();
  const std::size_t sourcePerSecond = std::size_t(std::max<std::int64_t>(setup_.bitRate / 8, 1));
  const std::size_t bytes = destinationBytes * sourcePerSecond / perSecond;
  return std::max<std::size_t>(bytes, std::size_t(std::max(setup_.blockAlign, 1)));
}

acm::ConvertResult SoundConversion::convert(std::span<const BYTE> source, std::span<BYTE> destination,
                                            bool start, bool end) {
  if (start) restart();
  Output out{destination};
  givePending(out);
  acm::ConvertResult result;
  if (pendingFrom_ < pending_.size()) return {true, 0, out.used};
  bool decoded = false;
  // Whole packets while the destination has room for one; at least one a
  // call, so that a small destination still makes progress.
  while (!decoded || out.room() >= packetBound()) {
    const std::size_t taken = nextPacket(source.subspan(result.sourceUsed), end);
    result.sourceUsed += taken;
    if (packet_->size == 0) {
      if (taken > 0) continue;  // bytes before a frame, or a parser that wants more
      break;
    }
    decoded = true;
    if (!decode(packet_.get(), out)) return {false, result.sourceUsed, out.used};
  }
  if (end && result.sourceUsed == source.size() && pendingFrom_ == pending_.size() &&
      (!parser_ || parserFlushed_) && !drain(out))
    return {false, result.sourceUsed, out.used};
  result.destinationUsed = out.used;
  return result;
}

std::size_t SoundConversion::nextPacket(std::span<const BYTE> source, bool end) {
  packet_->data = nullptr;
  packet_->size = 0;
  switch (setup_.framing) {
    case Framing::parsed: {
      if (source.empty() && (!end || parserFlushed_)) return 0;
      std::uint8_t* data = nullptr;
      int size = 0;
      const int taken = av_parser_parse2(parser_.get(), decoder_.get(), &data, &size, source.data(),
                                         int(source.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (source.empty()) parserFlushed_ = true;
      packet_->data = data;
      packet_->size = size;
      return std::size_t(std::max(taken, 0));
    }
    case Framing::blocks: {
      const std::size_t block = std::size_t(std::max(setup_.blockAlign, 1));
      std::size_t bytes = std::min(source.size() / block * block, packetBytes());
      // A block cut short by the end of the track decodes as far as it goes.
      if (bytes == 0 && end) bytes = source.size();
      packet_->data = const_cast<BYTE*>(source.data());
      packet_->size = int(bytes);
      return bytes;
    }
    case Framing::whole:
      packet_->data = const_cast<BYTE*>(source.data());
      packet_->size = int(source.size());
      return source.size();
  }
  return 0;
}

// A packet that does not decode is dropped; only a lack of memory or a
// resampler that cannot be set up ends the conversion.
bool SoundConversion::decode(const AVPacket* packet, Output& out) {
  if (avcodec_send_packet(decoder_.get(), packet) == AVERROR(ENOMEM)) return false;
  for (;;) {
    const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (got == AVERROR(ENOMEM)) return false;
    if (got < 0) return true;
    const bool ok = emit(*frame_, out);
    av_frame_unref(frame_.get());
    if (!ok) return false;
  }
}

// The end of the source: the decoder's held frames and the resampler's
// history come out, and both are ready for more.
bool SoundConversion::drain(Output& out) {
  const bool ok = decode(nullptr, out);
  avcodec_flush_buffers(decoder_.get());
  if (ok && resampler_) {
    converted_.resize(std::size_t(std::max(swr_get_out_samples(resampler_.get(), 0), 0)) * out_.blockBytes());
    std::uint8_t* to = converted_.data();
    const int made = swr_convert(resampler_.get(), &to, int(converted_.size() / out_.blockBytes()), nullptr, 0);
    if (made > 0) put(converted_.data(), std::size_t(made) * out_.blockBytes(), out);
  }
  parserFlushed_ = false;
  if (parser_) parser_.reset(av_parser_init(setup_.codec));
  return ok;
}

SoundConversion::FrameShape SoundConversion::shapeOf(const AVFrame& frame) {
  const bool native = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE;
  return {frame.format, frame.sample_rate, frame.ch_layout.nb_channels,
          native ? frame.ch_layout.u.mask : 0};
}

// A frame with as many channels as the destination keeps their order;
// others take libswresample's usual mix.
bool SoundConversion::resamplerFor(const AVFrame& frame) {
  const FrameShape shape = shapeOf(frame);
  if (resampler_ && shape == resamplerShape_) return true;
  AVChannelLayout input{};
  if (shape.mask == 0 || av_channel_layout_from_mask(&input, shape.mask) != 0)
    av_channel_layout_default(&input, shape.channels);
  AVChannelLayout output{};
  if (shape.channels == out_.channels)
    output = input;
  else
    av_channel_layout_default(&output, out_.channels);
  SwrContext* context = nullptr;
  const int made = swr_alloc_set_opts2(&context, &output, pcmSampleFormat(out_), int(out_.frequency), &input,
                                       AVSampleFormat(shape.format), shape.frequency, 0, nullptr);
  resampler_.reset(context);
  if (made != 0 || swr_init(context) != 0) {
    resampler_.reset();
    return false;
  }
  resamplerShape_ = shape;
  return true;
}

bool SoundConversion::emit(const AVFrame& frame, Output& out) {
  // A frame that claims no rate or no channels is a broken one: nothing of it sounds.
  if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0 || frame.nb_samples <= 0) return true;
  if (!resamplerFor(frame)) return false;
  const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
  if (room < 0) return false;
  const std::size_t bytes = std::size_t(room) * out_.blockBytes();
  // Straight into the destination where it fits, else by way of pending_.
  const bool fits = pendingFrom_ == pending_.size() && out.room() >= bytes;
  if (!fits) converted_.resize(bytes);
  std::uint8_t* to = fits ? out.destination.data() + out.used : converted_.data();
  const int made = swr_convert(resampler_.get(), &to, room,
                               const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
  if (made < 0) return false;
  if (fits)
    out.used += std::size_t(made) * out_.blockBytes();
  else
    put(converted_.data(), std::size_t(made) * out_.blockBytes(), out);
  return true;
}

std::size_t SoundConversion::wholeBlocks(std::size_t bytes) const {
  return bytes - bytes % out_.blockBytes();
}

void SoundConversion::put(const BYTE* bytes, std::size_t size, Output& out) {
  const std::size_t fits = std::min(size, wholeBlocks(out.room()));
  if (fits > 0) std::memcpy(out.destination.data() + out.used, bytes, fits);
  out.used += fits;
  pending_.insert(pending_.end(), bytes + fits, bytes + size);
}

void SoundConversion::givePending(Output& out) {
  const std::size_t fits = std::min(pending_.size() - pendingFrom_, wholeBlocks(out.room()));
  if (fits == 0) return;
  std::memcpy(out.destination.data() + out.used, pending_.data() + pendingFrom_, fits);
  out.used += fits;
  pendingFrom_ += fits;
  if (pendingFrom_ == pending_.size()) pending_.clear(), pendingFrom_ = 0;
}

}  // namespace platform::drivers::codec
