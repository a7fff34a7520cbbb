/*
 * Builds a stream's map from sample numbers to file chunks. The factories decide which chunks take
 * part; the constructor then derives the length and the largest chunk, plus running byte offsets
 * when samples have a fixed size. chunkHoldingByte searches those offsets to give forEachPiece its
 * first chunk.
 */
#include "platform/avifile/sample_table.h"

#include <algorithm>
#include <iterator>

#include "platform/avifile/limits.h"

namespace platform::avifile {
namespace {

std::shared_ptr<const ChunkList> withoutEmptyChunks(std::shared_ptr<const ChunkList> chunks) {
  const auto empty = [](const ChunkRef& chunk) { return chunk.size == 0; };
  if (std::none_of(chunks->begin(), chunks->end(), empty)) return chunks;
  auto kept = std::make_shared<ChunkList>();
  std::remove_copy_if(chunks->begin(), chunks->end(), std::back_inserter(*kept), empty);
  return kept;
}

}  // namespace

SampleTable SampleTable::onePerChunk(std::shared_ptr<const ChunkList> chunks, EmptyChunks empty) {
  return SampleTable(empty == EmptyChunks::dropped ? withoutEmptyChunks(std::move(chunks)) : std::move(chunks),
                     0);
}

SampleTable SampleTable::fixedSize(std::shared_ptr<const ChunkList> chunks, std::uint32_t sampleBytes) {
  // Empty chunks hold no samples; dropping them keeps each byte in one chunk.
  return SampleTable(withoutEmptyChunks(std::move(chunks)), sampleBytes);
}

SampleTable::SampleTable(std::shared_ptr<const ChunkList> chunks, std::uint32_t sampleBytes)
    : chunks_(std::move(chunks)), sampleBytes_(sampleBytes) {
  for (const ChunkRef& chunk : *chunks_) largestChunk_ = std::max(largestChunk_, chunk.size);
  if (sampleBytes_ == 0) {
    length_ = std::uint32_t(std::min<std::uint64_t>(chunks_->size(), limits::kMaxSamples));
    return;
  }
  firstByte_.reserve(chunks_->size());
  std::uint64_t bytes = 0;
  for (const ChunkRef& chunk : *chunks_) {
    firstByte_.push_back(bytes);
    bytes += chunk.size;
  }
  // Only whole samples count: chunks of 100, 50 and 33 bytes with 4-byte samples give 183 / 4 =
  // 45, and the last 3 bytes belong to no sample.
  length_ = std::uint32_t(std::min<std::uint64_t>(bytes / sampleBytes_, limits::kMaxSamples));
}

// Needs a byte below the total, hence a non-empty table. With offsets 0, 100 and 150, byte 120
// finds 150 as the first greater offset and steps back to chunk 1.
std::size_t SampleTable::chunkHoldingByte(std::uint64_t byte) const {
  const auto after = std::upper_bound(firstByte_.begin(), firstByte_.end(), byte);
  return std::size_t(std::distance(firstByte_.begin(), after)) - 1;
}

}  // namespace platform::avifile
