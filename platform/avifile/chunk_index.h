// Where a stream's chunks lie, from the best index the file offers: the
// OpenDML index, else idx1, else a scan of the movie data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/avifile/index_source.h"
#include "platform/avifile/layout.h"

namespace platform::avifile {

struct ChunkRef {
  std::uint64_t dataOffset;
  std::uint32_t size;
};
using ChunkList = std::vector<ChunkRef>;

// Collects the chunks of one stream in order, keeping only those that lie
// wholly inside the file and are no larger than a sample may be.
class ChunkListBuilder {
 public:
  explicit ChunkListBuilder(const FileSource& file) : file_(file) {}
  void add(std::uint64_t dataOffset, std::uint32_t size);
  ChunkList take() { return std::move(chunks_); }

 private:
  const FileSource& file_;
  ChunkList chunks_;
};

// Each gives the stream's chunks, or nothing when the file has no such
// index or it cannot be used.
std::optional<ChunkList> chunksFromOpenDmlIndex(const AviFile& file, int stream);
std::optional<ChunkList> chunksFromIdx1(const AviFile& file, int stream);
ChunkList chunksFromMovieScan(const AviFile& file, int stream);

struct IndexedChunks {
  ChunkList chunks;
  IndexSource index;
};
// The stream's chunks from the best index that gives any, and which it was.
IndexedChunks indexedStreamChunks(const AviFile& file, int stream);
ChunkList streamChunks(const AviFile& file, int stream);

}  // namespace platform::avifile
