/*
 * Opens one stream of an AVI file and answers reads of its format, information and samples.
 * Construction does the preparation: it settles the format, finds the colour table, builds the
 * sample table, replays the palette changes and fills the information block from the results.
 * After that the const methods only look things up, and read goes either to one whole chunk or to
 * a byte range that may span several, depending on the sample table's sample size.
 */
#include "platform/avifile/stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/avifile/errors.h"
#include "platform/avifile/limits.h"
#include "platform/avifile/stream_format.h"

namespace platform::avifile {
namespace {

// Counts only streams that have a header and match the type, but returns the index among all
// streams. For video, sound, sound, asking for sound 1 gives index 2. The later code dereferences
// the header without a test because streams without one are passed over here.
std::optional<int> findStream(const FileLayout& layout, FOURCC type, LONG n) {
  if (n < 0) return std::nullopt;
  LONG seen = 0;
  for (std::size_t i = 0; i < layout.streams.size(); ++i) {
    const auto& header = layout.streams[i].header;
    if (!header || (type != 0 && header->type != type)) continue;
    if (seen++ == n) return int(i);
  }
  return std::nullopt;
}

// Bytes per sample, refused when no chunk could hold one.
std::uint32_t checkedSampleBytes(const StreamHeader& header, const std::vector<std::byte>& format) {
  const std::uint32_t sampleBytes = fixedSampleBytes(header, format);
  if (sampleBytes > limits::kMaxSampleChunk) malformed("a sample size beyond any chunk");
  return sampleBytes;
}

SampleTable sampleTable(const std::shared_ptr<const AviFile>& file, int number, std::uint32_t sampleBytes) {
  // Shares the file's list, which lives as long as the stream holds the file.
  std::shared_ptr<const ChunkList> chunks(file, &file->streams[std::size_t(number)].chunks.samples);
  if (sampleBytes != 0) return SampleTable::fixedSize(std::move(chunks), sampleBytes);
  // An empty sound chunk must not take up a sample number, while an empty chunk of any other type
  // keeps its place so that later samples do not move forward.
  const bool sound = file->layout.streams[std::size_t(number)].header->type == streamtypeAUDIO;
  return SampleTable::onePerChunk(std::move(chunks), sound ? EmptyChunks::dropped : EmptyChunks::kept);
}

// The largest palette change: its header and 256 entries.
constexpr std::uint32_t kMaxPaletteChange = 4 + 256 * 4;

// The header's flags, which may claim palette changes (the same bit), and
// the flag for the changes that the stream holds.
DWORD streamFlags(const StreamHeader& h, std::uint32_t formatChanges) {
  return formatChanges != 0 ? h.flags | AVISTREAMINFO_FORMATCHANGES : h.flags;
}

// Never smaller than the largest chunk, so that a buffer of this size holds
// every sample; never larger than the file, so that a header cannot make a
// caller allocate more than the file could ever fill.
DWORD suggestedBufferSize(const StreamHeader& h, const SampleTable& samples, std::uint64_t fileSize) {
  // With a file of 50000 bytes and a largest chunk of 8000, a header asking for 1000000 gives
  // 50000, and one asking for 0 gives 8000.
  const DWORD header = DWORD(std::min<std::uint64_t>(h.suggestedBufferSize, fileSize));
  return std::max(header, samples.largestChunk());
}

AVISTREAMINFOA makeInfo(const StreamDescription& stream, const std::vector<std::byte>& format,
                        const SampleTable& samples, std::uint32_t formatChanges,
                        std::uint64_t fileSize) {
  const StreamHeader& h = *stream.header;
  AVISTREAMINFOA info{
      .fccType = h.type,
      .fccHandler = h.handler,
      .dwFlags = streamFlags(h, formatChanges),
      .dwCaps = AVIFILECAPS_CANREAD,
      .wPriority = h.priority,
      .wLanguage = h.language,
      .dwScale = h.scale,
      .dwRate = h.rate,
      .dwStart = h.start,
      .dwLength = samples.length(),
      .dwInitialFrames = h.initialFrames,
      .dwSuggestedBufferSize = suggestedBufferSize(h, samples, fileSize),
      .dwQuality = h.quality,
      .dwSampleSize = samples.sampleBytes(),
      .rcFrame = frameRectangle(h, format),
      .dwEditCount = 0,
      .dwFormatChangeCount = formatChanges,
      .szName = {},
  };
  // copy adds no terminator. Stopping one short leaves the last zero from the initialiser in
  // place, so a long name is cut but still ends.
  stream.name.copy(info.szName, sizeof info.szName - 1);
  return info;
}

}  // namespace

std::unique_ptr<Stream> Stream::open(const char* path, FOURCC type, LONG n) {
  auto file = openAviFile(path);
  const auto number = findStream(file->layout, type, n);
  if (!number) throw AviError(AVIERR_NODATA, "no such stream");
  return std::unique_ptr<Stream>(new Stream(std::move(file), *number));
}

// The initialisers run in the order the members are declared, and each needs the ones before it:
// the description refers into file_, and the colour table and sample size are read from format_ as
// streamFormat returned it, not from the raw format. The information block comes last because it
// reports the sample count and the palette changes.
Stream::Stream(std::shared_ptr<const AviFile> file, int number)
    : file_(std::move(file)),
      description_(file_->layout.streams[std::size_t(number)]),
      format_(streamFormat(*description_.header, description_.format)),
      colourTable_(paletteOf(*description_.header, format_)),
      samples_(sampleTable(file_, number, checkedSampleBytes(*description_.header, format_))) {
  if (colourTable_) readPaletteChanges(file_->streams[std::size_t(number)].chunks.paletteChanges);
  const std::uint32_t formatChanges = palettes_ ? palettes_->changes() : 0;
  info_ = makeInfo(description_, format_, samples_, formatChanges, file_->source.size());
}

// The history starts from the stream format's own colour table and takes the changes in list
// order. One buffer of the largest accepted size serves them all.
void Stream::readPaletteChanges(const std::vector<PaletteChangeRef>& changes) {
  const auto* table = reinterpret_cast<const RGBQUAD*>(format_.data() + colourTable_->offset);
  PaletteHistory history(std::span(table, colourTable_->entries));
  std::vector<std::byte> data(kMaxPaletteChange);
  for (const PaletteChangeRef& change : changes) {
    // Must come before first(), which may not ask for more bytes than the buffer has.
    if (change.size > kMaxPaletteChange) continue;
    const std::span bytes = std::span(data).first(change.size);
    file_->source.readExactly(change.dataOffset, bytes);
    history.add(change.frame, bytes);
  }
  // palettes_ stays empty when no change was recorded, so copyFormat can return the stored format
  // as it is. When it is set, colourTable_ is set too.
  if (history.changes() != 0) palettes_ = std::move(history);
}

std::size_t Stream::copyFormat(std::uint32_t position, std::span<std::byte> out) const {
  const std::size_t copied = std::min(out.size(), format_.size());
  std::copy_n(format_.begin(), copied, out.begin());
  if (!palettes_) return copied;
  std::array<RGBQUAD, 256> entries;
  const std::span table = std::span(entries).first(colourTable_->entries);
  palettes_->tableAt(position, table);
  const std::size_t tableBytes = table.size_bytes();
  // The table is overlaid only where it was copied. With a table at offset 40 and room for 100
  // bytes, 60 bytes of it are replaced; with room for 40 or less, none are.
  if (copied > colourTable_->offset) {
    std::memcpy(out.data() + colourTable_->offset, table.data(),
                std::min(tableBytes, copied - colourTable_->offset));
  }
  return copied;
}

ReadResult Stream::read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                        std::uint32_t bufferSize) const {
  // Tested before the count, so a start at or past the end gives AVIERR_NODATA even for a count of
  // 0. It also keeps the subtraction in readFixedSize from wrapping and the chunk lookup in range.
  if (start >= samples_.length()) return {AVIERR_NODATA, 0, 0};
  if (count == 0) return {AVIERR_OK, 0, 0};
  return samples_.sampleBytes() == 0 ? readChunk(start, buffer, bufferSize)
                                     : readFixedSize(start, count, buffer, bufferSize);
}

// Returns a single sample whatever count was asked for. A buffer that is too small is left
// untouched, and the result carries the size needed.
ReadResult Stream::readChunk(std::uint32_t start, std::byte* buffer,
                             std::uint32_t bufferSize) const {
  const ChunkRef& chunk = samples_.chunk(start);
  const LONG bytes = LONG(chunk.size);
  if (!buffer) return {AVIERR_OK, bytes, 1};
  if (chunk.size > bufferSize) return {AVIERR_BUFFERTOOSMALL, bytes, 0};
  if (!file_->source.readAt(chunk.dataOffset, {buffer, chunk.size})) return {AVIERR_FILEREAD, 0, 0};
  return {AVIERR_OK, bytes, 1};
}

ReadResult Stream::readFixedSize(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                                 std::uint32_t bufferSize) const {
  const std::uint32_t sampleBytes = samples_.sampleBytes();
  // A byte count must fit a LONG, also when only sizes are asked for.
  const std::uint32_t room = buffer ? bufferSize : std::uint32_t(limits::kMaxSamples);
  // The smallest of the request, what is left of the stream and what fits. With 4-byte samples, a
  // 10-byte buffer takes 2 samples and reports 8 bytes.
  const std::uint32_t samples =
      std::min({count, samples_.length() - start, room / sampleBytes});
  if (samples == 0) return {AVIERR_BUFFERTOOSMALL, LONG(sampleBytes), 0};
  const ReadResult whole{AVIERR_OK, LONG(samples * sampleBytes), LONG(samples)};
  if (!buffer) return whole;
  bool ok = true;
  // The pieces land back to back in the buffer, and returning false ends the walk at the first
  // failed read. Such a read reports 0 bytes, although earlier pieces may already have been
  // written.
  samples_.forEachPiece(start, samples, [&](std::uint64_t offset, std::uint64_t bytes) {
    ok = file_->source.readAt(offset, {buffer, std::size_t(bytes)});
    buffer += bytes;
    return ok;
  });
  return ok ? whole : ReadResult{AVIERR_FILEREAD, 0, 0};
}

}  // namespace platform::avifile
