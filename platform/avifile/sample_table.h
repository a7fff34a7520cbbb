// Per-stream sample positions: which bytes of the file hold which samples.
// Either every chunk is one sample (video, variable-rate sound), or samples
// have a fixed size and run across chunks as one byte sequence (PCM).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avifile/chunk_index.h"

namespace platform::avifile {

// Whether empty chunks are samples: a frame of video (one shown again), but
// no sound.
enum class EmptyChunks { kept, dropped };

// The chunks are shared with the file's index; a table that drops some of
// them keeps a copy of the rest.
class SampleTable {
 public:
  static SampleTable onePerChunk(std::shared_ptr<const ChunkList> chunks, EmptyChunks empty);
  static SampleTable fixedSize(std::shared_ptr<const ChunkList> chunks, std::uint32_t sampleBytes);

  std::uint32_t length() const { return length_; }
  std::uint32_t sampleBytes() const { return sampleBytes_; }  // 0: one per chunk
  std::uint32_t largestChunk() const { return largestChunk_; }

  // One sample per chunk: sample n's chunk, n < length().
  const ChunkRef& chunk(std::uint32_t sample) const { return (*chunks_)[sample]; }

  // Fixed size: calls piece(dataOffset, bytes) for each part of the file
  // that holds `count` samples from `start` on, all below length().
  template <typename Piece>
  void forEachPiece(std::uint32_t start, std::uint32_t count, Piece piece) const;

 private:
  SampleTable(std::shared_ptr<const ChunkList> chunks, std::uint32_t sampleBytes);
  std::size_t chunkHoldingByte(std::uint64_t byte) const;

  std::shared_ptr<const ChunkList> chunks_;
  std::vector<std::uint64_t> firstByte_;  // fixed size: each chunk's place in the byte sequence
  std::uint32_t sampleBytes_;
  std::uint32_t length_ = 0;
  std::uint32_t largestChunk_ = 0;
};

template <typename Piece>
void SampleTable::forEachPiece(std::uint32_t start, std::uint32_t count, Piece piece) const {
  std::uint64_t byte = std::uint64_t(start) * sampleBytes_;
  std::uint64_t left = std::uint64_t(count) * sampleBytes_;
  for (std::size_t c = chunkHoldingByte(byte); left > 0; ++c) {
    const std::uint64_t skip = byte - firstByte_[c];
    const ChunkRef& chunk = (*chunks_)[c];
    const std::uint64_t take = std::min<std::uint64_t>(left, chunk.size - skip);
    if (!piece(chunk.dataOffset + skip, take)) return;
    byte += take;
    left -= take;
  }
}

}  // namespace platform::avifile
