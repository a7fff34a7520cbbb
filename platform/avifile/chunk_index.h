// Where a stream's chunks lie, from the best index the file offers: the
// OpenDML index, else idx1, else a scan of the movie data; and where its
// palette changes lie, each with the frame it comes before.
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

// A "##pc" chunk: it changes the palette from sample `frame` on, the sample
// that follows it in the file.
struct PaletteChangeRef {
  std::uint32_t frame;
  std::uint32_t size;
  std::uint64_t dataOffset;
};

struct StreamChunks {
  ChunkList samples;
  std::vector<PaletteChangeRef> paletteChanges;
};

// Collects the chunks of one stream in order. A sample keeps the bytes of
// it that the file holds (the end of a truncated file cuts the last one
// short) and is dropped when it has none there or is larger than a sample
// may be; a palette change is kept when it lies wholly inside the file.
class ChunkListBuilder {
 public:
  explicit ChunkListBuilder(const FileSource& file) : file_(file) {}
  void add(std::uint64_t dataOffset, std::uint32_t size);
  void addPaletteChange(std::uint64_t dataOffset, std::uint32_t size);
  StreamChunks take() { return std::move(chunks_); }

 private:
  const FileSource& file_;
  StreamChunks chunks_;
};

// Each gives the stream's chunks, or nothing when the file has no such
// index or it cannot be used. OpenDML indexes list no palette changes.
std::optional<StreamChunks> chunksFromOpenDmlIndex(const AviFile& file, int stream);
std::optional<StreamChunks> chunksFromIdx1(const AviFile& file, int stream);
StreamChunks chunksFromMovieScan(const AviFile& file, int stream);

// Whether a stream's palette changes are looked for in the movie data when
// the index it is read by lists none.
enum class PaletteChanges { ignored, wanted };

struct IndexedChunks {
  StreamChunks chunks;
  IndexSource index;
};
// The stream's chunks from the best index that gives any, and which it was.
IndexedChunks indexedStreamChunks(const AviFile& file, int stream, PaletteChanges paletteChanges);
StreamChunks streamChunks(const AviFile& file, int stream, PaletteChanges paletteChanges);

}  // namespace platform::avifile
