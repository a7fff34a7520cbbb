/*
 * Builds the table that maps samples to chunks. A sample size of 0 makes each chunk one sample;
 * otherwise running byte totals record where each chunk starts in the joined data, and a binary
 * search over them finds the chunk of a byte.
 */
#include "platform/avifile/sample_table.h"

#include <algorithm>
#include <iterator>

#include "platform/avifile/limits.h"

namespace platform::avifile {

SampleTable SampleTable::onePerChunk(ChunkList chunks) { return SampleTable(std::move(chunks), 0); }

SampleTable SampleTable::fixedSize(ChunkList chunks, std::uint32_t sampleBytes) {
  // Empty chunks hold no samples; dropping them keeps each byte in one chunk.
  std::erase_if(chunks, [](const ChunkRef& chunk) { return chunk.size == 0; });
  return SampleTable(std::move(chunks), sampleBytes);
}

SampleTable::SampleTable(ChunkList chunks, std::uint32_t sampleBytes)
    : chunks_(std::move(chunks)), sampleBytes_(sampleBytes) {
  for (const ChunkRef& chunk : chunks_) largestChunk_ = std::max(largestChunk_, chunk.size);
  if (sampleBytes_ == 0) {
    length_ = std::uint32_t(std::min<std::uint64_t>(chunks_.size(), limits::kMaxSamples));
    return;
  }
  firstByte_.reserve(chunks_.size());
  std::uint64_t bytes = 0;
  for (const ChunkRef& chunk : chunks_) {
    firstByte_.push_back(bytes);
    bytes += chunk.size;
  }
  // Trailing bytes short of a whole sample are not counted: 10 bytes of 4-byte samples give 2.
  length_ = std::uint32_t(std::min<std::uint64_t>(bytes / sampleBytes_, limits::kMaxSamples));
}

// For chunks of 100 and 50 bytes the starts are 0 and 100, so byte 99 gives chunk 0 and byte 100
// chunk 1. `byte` must lie within the data.
std::size_t SampleTable::chunkHoldingByte(std::uint64_t byte) const {
  const auto after = std::upper_bound(firstByte_.begin(), firstByte_.end(), byte);
  return std::size_t(std::distance(firstByte_.begin(), after)) - 1;
}

}  // namespace platform::avifile
