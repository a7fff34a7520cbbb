// Without a usable index the stream's chunks are found by walking the movie
// data of every RIFF part, rec lists included.
#include "platform/avifile/chunk_index.h"

namespace platform::avifile {
namespace {

void scanList(const FileSource& file, ChunkCursor chunks, int stream, ChunkListBuilder& found) {
  while (auto chunk = chunks.next()) {
    if (chunk->isList(fourcc("rec "))) {
      scanList(file, ChunkCursor::inside(file, *chunk, chunks.depth()), stream, found);
    } else if (sampleChunkStream(chunk->id) == stream) {
      found.add(chunk->dataOffset(), chunk->size);
    } else if (paletteChangeStream(chunk->id) == stream) {
      found.addPaletteChange(chunk->dataOffset(), chunk->size);
    }
  }
}

}  // namespace

StreamChunks chunksFromMovieScan(const AviFile& file, int stream) {
  ChunkListBuilder found(file.source);
  for (const Chunk& movie : file.layout.movieLists) {
    // movi lists sit at depth 1 (RIFF, then the list).
    scanList(file.source, ChunkCursor::inside(file.source, movie, 1), stream, found);
  }
  return found.take();
}

}  // namespace platform::avifile
