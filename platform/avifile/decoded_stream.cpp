#include "platform/avifile/decoded_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/avifile/errors.h"
#include "platform/avifile/limits.h"

namespace platform::avifile {
namespace {

// A packet larger than this is no sound packet (the largest, AC-3's and
// 8-channel AAC's, are a few kilobytes; an ADPCM block is at most 64 KiB):
// it is passed over as silence.
constexpr std::uint32_t kMaxPacketBytes = 256u << 10;
// Sources of fixed-size samples are read this many bytes at a time.
constexpr std::uint32_t kByteStreamRead = 16u << 10;
// Silence for sound the source lacks is given out this many blocks at a time.
constexpr std::size_t kSilenceBlocks = 4096;
// A read this far ahead of the decoding decodes on to it rather than
// seeking: passed-over chunks cost no restart.
constexpr std::uint64_t kDecodeOnSeconds = 2;
// Decoding after a seek starts this much before the sample read, so that
// the decoder's history (the MP3 bit reservoir, the overlap of transforms)
// is filled again and the samples read are those of a decode from the start.
constexpr std::uint64_t kPreRollDivisor = 4;  // a quarter of a second

using Wide = unsigned __int128;

WAVEFORMATEX destinationFormat(const AVICOMPRESSOPTIONS& options) {
  if (options.fccType != streamtypeAUDIO || options.lpFormat == nullptr || options.cbFormat < 16)
    throw AviError(AVIERR_BADPARAM, "no PCM format to decode to");
  WAVEFORMATEX format{};
  std::memcpy(&format, options.lpFormat, std::min<std::size_t>(options.cbFormat, sizeof format));
  format.cbSize = 0;
  if (format.wFormatTag != WAVE_FORMAT_PCM || format.nBlockAlign == 0 || format.nSamplesPerSec == 0)
    throw AviError(AVIERR_BADPARAM, "the format to decode to is not PCM");
  return format;
}

// The source's format, its cbSize no more than the bytes that follow.
std::vector<std::byte> formatOf(const StreamSource& source) {
  std::vector<std::byte> format(source.formatSize());
  if (format.size() < sizeof(WAVEFORMATEX)) malformed("a sound format shorter than WAVEFORMATEX");
  source.copyFormat(0, format);
  WAVEFORMATEX header;
  std::memcpy(&header, format.data(), sizeof header);
  header.cbSize = WORD(std::min<std::size_t>(header.cbSize, format.size() - sizeof header));
  std::memcpy(format.data(), &header, sizeof header);
  return format;
}

std::uint32_t sourceCapacity(const AVISTREAMINFOA& info) {
  if (info.dwSampleSize == 0)
    return std::clamp<std::uint32_t>(info.dwSuggestedBufferSize, 4096, kMaxPacketBytes);
  const std::uint32_t samples = std::max<std::uint32_t>(1, kByteStreamRead / info.dwSampleSize);
  return samples * info.dwSampleSize;
}

}  // namespace

std::shared_ptr<DecodedStream> DecodedStream::make(std::shared_ptr<const StreamSource> source,
                                                   const AVICOMPRESSOPTIONS& options) {
  const WAVEFORMATEX pcm = destinationFormat(options);
  const AVISTREAMINFOA& info = source->info();
  if (info.fccType != streamtypeAUDIO) malformed("not a sound stream");
  if (info.dwRate == 0 || info.dwScale == 0) malformed("a sound stream without a rate");
  const std::vector<std::byte> format = formatOf(*source);
  std::shared_ptr<DecodedStream> stream(
      new DecodedStream(std::move(source), *reinterpret_cast<const WAVEFORMATEX*>(format.data()), pcm));
  if (!stream->soundsAtTheStart()) malformed("the sound track does not decode");
  return stream;
}

// Whether the packets of the track's first second make any sound: a track
// of garbage is refused, so that its pictures play without it, rather than
// played as a track of silence.
bool DecodedStream::soundsAtTheStart() const {
  std::lock_guard lock(mutex_);
  seek(0);
  bool sounds = false;
  while (!sounds && madeEnd() < format_.nSamplesPerSec && decodeMore())
    sounds = !decoding_.made.empty() && decoding_.made.data() != silence_.data();
  seek(0);
  return sounds;
}

DecodedStream::DecodedStream(std::shared_ptr<const StreamSource> source, const WAVEFORMATEX& sourceFormat,
                             const WAVEFORMATEX& pcm)
    : source_(std::move(source)),
      onePacketPerSample_(source_->info().dwSampleSize == 0),
      sourceSampleBytes_(source_->info().dwSampleSize),
      format_(pcm),
      silence_(kSilenceBlocks * pcm.nBlockAlign, pcm.wBitsPerSample == 8 ? 0x80 : 0) {
  decoding_.conversion.emplace(sourceFormat, format_, sourceCapacity(source_->info()));
  const AVISTREAMINFOA& from = source_->info();
  const std::uint64_t length = std::min<std::uint64_t>(decodedAt(std::uint32_t(source_->length())),
                                                       limits::kMaxSamples);
  info_ = from;
  info_.fccHandler = 0;
  info_.dwFlags &= ~AVISTREAMINFO_FORMATCHANGES;
  info_.dwScale = 1;
  info_.dwRate = format_.nSamplesPerSec;
  info_.dwStart = DWORD(std::min<std::uint64_t>(decodedAt(from.dwStart), limits::kMaxSamples));
  info_.dwLength = DWORD(length);
  // In frames of the file, as dwInitialFrames / dwScale gives them.
  info_.dwInitialFrames = from.dwInitialFrames / from.dwScale;
  info_.dwSuggestedBufferSize = format_.nAvgBytesPerSec;
  info_.dwSampleSize = format_.nBlockAlign;
  info_.dwFormatChangeCount = 0;
}

std::uint64_t DecodedStream::decodedAt(std::uint64_t sourceSample) const {
  const AVISTREAMINFOA& from = source_->info();
  return std::uint64_t(Wide(sourceSample) * from.dwScale * format_.nSamplesPerSec / from.dwRate);
}

std::uint32_t DecodedStream::sourceAt(std::uint64_t decodedSample) const {
  const AVISTREAMINFOA& from = source_->info();
  const Wide sample = Wide(decodedSample) * from.dwRate / (Wide(from.dwScale) * format_.nSamplesPerSec);
  return std::uint32_t(std::min<Wide>(sample, limits::kMaxSamples));
}

std::size_t DecodedStream::copyFormat(std::uint32_t, std::span<std::byte> out) const {
  const std::size_t copied = std::min(out.size(), sizeof format_);
  std::memcpy(out.data(), &format_, copied);
  return copied;
}

ReadResult DecodedStream::read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                               std::uint32_t bufferSize) const {
  const std::uint32_t block = format_.nBlockAlign;
  if (start >= info_.dwLength) return {AVIERR_NODATA, 0, 0};
  if (count == 0) return {AVIERR_OK, 0, 0};
  const std::uint32_t room = buffer ? bufferSize : std::uint32_t(limits::kMaxSamples);
  const std::uint32_t samples = std::min({count, info_.dwLength - start, room / block});
  if (samples == 0) return {AVIERR_BUFFERTOOSMALL, LONG(block), 0};
  const ReadResult whole{AVIERR_OK, LONG(samples * block), LONG(samples)};
  if (!buffer) return whole;
  std::lock_guard lock(mutex_);
  Decoding& d = decoding_;
  const std::uint64_t decodeOn = std::uint64_t(format_.nSamplesPerSec) * kDecodeOnSeconds;
  std::size_t done = 0;
  while (done < samples) {
    const std::uint64_t position = std::uint64_t(start) + done;
    if (position < d.madeFrom || position > madeEnd() + decodeOn) seek(position);
    while (madeEnd() <= position)
      if (!decodeMore()) madeSilence(kSilenceBlocks);
    done += copyOut(position, buffer + done * block, samples - done);
  }
  return whole;
}

std::uint64_t DecodedStream::madeEnd() const {
  return decoding_.madeFrom + decoding_.made.size() / format_.nBlockAlign;
}

std::size_t DecodedStream::copyOut(std::uint64_t position, std::byte* out, std::size_t samples) const {
  const std::size_t block = format_.nBlockAlign;
  const std::size_t from = std::size_t(position - decoding_.madeFrom);
  const std::size_t copied = std::min<std::size_t>(samples, madeEnd() - position);
  std::memcpy(out, decoding_.made.data() + from * block, copied * block);
  return copied;
}

void DecodedStream::seek(std::uint64_t decodedSample) const {
  const std::uint64_t preRoll = format_.nSamplesPerSec / kPreRollDivisor;
  Decoding& d = decoding_;
  d.nextSource = sourceAt(decodedSample > preRoll ? decodedSample - preRoll : 0);
  d.held = 0;
  d.restart = true;
  d.ended = false;
  d.madeFrom = decodedAt(d.nextSource);
  d.made = {};
  d.silenceOwed = 0;
}

// The next sound after made: a conversion's output, silence owed, or
// nothing yet. False once the source has ended.
bool DecodedStream::decodeMore() const {
  Decoding& d = decoding_;
  if (d.ended) return false;
  if (d.silenceOwed > 0) {
    madeSilence(d.silenceOwed);
    d.silenceOwed -= decoding_.made.size() / format_.nBlockAlign;
    return true;
  }
  onePacketPerSample_ ? takePacket() : topUp();
  const std::uint64_t end = madeEnd();
  const bool last = d.nextSource >= std::uint32_t(source_->length());
  const DWORD flags = (d.restart ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : 0);
  const AcmConversion::Converted converted = d.conversion->convert(d.held, flags);
  d.restart = false;
  d.madeFrom = end;
  d.made = converted.made;
  if (!converted.ok) {
    d.ended = true;
    return true;
  }
  const std::span<BYTE> block = d.conversion->source();
  std::memmove(block.data(), block.data() + converted.sourceUsed, d.held - converted.sourceUsed);
  const bool stalled = converted.sourceUsed == 0 && converted.made.empty();
  d.held -= converted.sourceUsed;
  // Bytes that the converter will not take while nothing more can come are
  // not sound: they are dropped, so that decoding goes on.
  const bool full = d.held + std::max<std::size_t>(sourceSampleBytes_, 1) > block.size();
  if (stalled && (onePacketPerSample_ || full)) d.held = 0;
  // Packets that make no sound (garbage, or unreadable) keep their time as
  // silence. A parser may hold one packet back until the next comes, so the
  // sound may lag its packets by one, but by no more.
  if (onePacketPerSample_ && d.held == 0 && madeEnd() < decodedAt(d.packet))
    d.silenceOwed = decodedAt(d.packet) - madeEnd();
  if (last && (d.held == 0 || stalled)) d.ended = true;
  return true;
}

// One sample a packet: the next packet into the source block once the one
// before is taken; one that cannot be read is passed over.
void DecodedStream::takePacket() const {
  Decoding& d = decoding_;
  if (d.held > 0 || d.nextSource >= std::uint32_t(source_->length())) return;
  d.packet = d.nextSource++;
  const std::span<BYTE> block = d.conversion->source();
  ReadResult read = source_->read(d.packet, 1, reinterpret_cast<std::byte*>(block.data()),
                                  std::uint32_t(block.size()));
  if (read.result == AVIERR_BUFFERTOOSMALL && std::uint32_t(read.bytes) <= kMaxPacketBytes) {
    d.conversion->growSource(std::size_t(read.bytes), 0);
    const std::span<BYTE> larger = d.conversion->source();
    read = source_->read(d.packet, 1, reinterpret_cast<std::byte*>(larger.data()),
                         std::uint32_t(larger.size()));
  }
  d.held = read.result == AVIERR_OK ? std::size_t(std::max<LONG>(read.bytes, 0)) : 0;
}

// Fixed-size samples: the source block filled up with as many whole samples
// as it holds. A read that fails ends the source there.
void DecodedStream::topUp() const {
  Decoding& d = decoding_;
  const std::uint32_t sourceLength = std::uint32_t(source_->length());
  const std::span<BYTE> block = d.conversion->source();
  const std::uint32_t room = std::uint32_t(block.size() - d.held);
  const std::uint32_t samples = std::min(room / sourceSampleBytes_, sourceLength - std::min(d.nextSource, sourceLength));
  if (samples == 0) return;
  const ReadResult read =
      source_->read(d.nextSource, samples, reinterpret_cast<std::byte*>(block.data() + d.held), room);
  if (read.result != AVIERR_OK) {
    d.nextSource = sourceLength;
    return;
  }
  d.held += std::size_t(read.bytes);
  d.nextSource += std::uint32_t(read.samples);
}

// Silence after made: `samples` of it, at most the silence block's.
void DecodedStream::madeSilence(std::uint64_t samples) const {
  Decoding& d = decoding_;
  const std::uint64_t end = madeEnd();
  const std::size_t blocks = std::size_t(std::min<std::uint64_t>(samples, kSilenceBlocks));
  d.madeFrom = end;
  d.made = std::span<const BYTE>(silence_).first(blocks * format_.nBlockAlign);
}

}  // namespace platform::avifile
