// Where each stream's chunks lie, from the best index the file offers: the
// stream's OpenDML index, else idx1, else a scan of the movie data; and
// where its palette changes lie, each with the frame it comes before. An
// index that stops short is completed by a scan of the movie data after
// its last chunk. All streams of a file are indexed together, so that idx1
// and the movie data are each read once.
#pragma once

#include <cstdint>
#include <functional>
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

// Collects the chunks of one stream in order, after those it starts with. A
// sample keeps the bytes of it that the file holds (the end of a truncated
// file cuts the last one short) and is dropped when it has none there or is
// larger than a sample may be; a palette change is kept when it lies wholly
// inside the file.
class ChunkListBuilder {
 public:
  explicit ChunkListBuilder(const FileSource& file, StreamChunks start = {})
      : file_(file), chunks_(std::move(start)) {}
  void add(std::uint64_t dataOffset, std::uint32_t size);
  void addPaletteChange(std::uint64_t dataOffset, std::uint32_t size);
  std::size_t samples() const { return chunks_.samples.size(); }
  // The chunks, in no more memory than they need.
  StreamChunks take();

 private:
  const FileSource& file_;
  StreamChunks chunks_;
};

// The stream's chunks from its OpenDML index; none when it has none or it
// cannot be used. OpenDML indexes list no palette changes.
std::optional<StreamChunks> chunksFromOpenDmlIndex(const FileSource& file, const FileLayout& layout,
                                                   int stream);
// Every stream's chunks from idx1, in one pass over it; empty when the file
// has none or it cannot be used.
std::vector<StreamChunks> chunksFromIdx1(const FileSource& file, const FileLayout& layout);

// A chunk of the movie data that belongs to a stream.
struct MovieChunk {
  int stream;
  bool paletteChange;  // else a sample
  Chunk chunk;
};
// Walks the movie data of every RIFF part, rec lists included, from the
// chunk header at `from` on (0: from the start), in large reads.
void scanMovieData(const FileSource& file, const FileLayout& layout, std::uint64_t from,
                   const std::function<void(const MovieChunk&)>& found);

struct StreamIndex {
  StreamChunks chunks;
  IndexSource source = IndexSource::movieScan;
  // Samples that the scan after the index's last chunk added to it.
  std::uint32_t samplesPastIndex = 0;
};
// Every stream's chunks, numbered as the layout numbers streams; empty for
// a stream without a header. Throws AviError when the file cannot be read.
std::vector<StreamIndex> indexStreams(const FileSource& file, const FileLayout& layout);

}  // namespace platform::avifile
