// Without a usable index a stream's chunks are found by walking the movie
// data of every RIFF part, rec lists included. The walk reads chunk headers
// ahead in large blocks: one read for many small chunks, however many.
#include <algorithm>

#include "platform/avifile/chunk_index.h"

namespace platform::avifile {
namespace {

void scanList(const FileSource& file, ChunkCursor chunks,
              const std::function<void(const MovieChunk&)>& found) {
  while (auto chunk = chunks.next()) {
    if (chunk->isList(fourcc("rec "))) {
      scanList(file, ChunkCursor::inside(file, *chunk, chunks.depth(), HeaderReads::ahead), found);
    } else if (const auto stream = sampleChunkStream(chunk->id)) {
      found({*stream, false, *chunk});
    } else if (const auto changed = paletteChangeStream(chunk->id)) {
      found({*changed, true, *chunk});
    }
  }
}

}  // namespace

void scanMovieData(const FileSource& file, const FileLayout& layout, std::uint64_t from,
                   const std::function<void(const MovieChunk&)>& found) {
  // movi lists sit at depth 1 (RIFF, then the list); a walk from a chunk
  // inside one of its rec lists goes on through the list's end.
  constexpr int kMovieDepth = 2;
  for (const Chunk& movie : layout.movieLists) {
    if (movie.dataEnd() <= from) continue;
    const std::uint64_t begin = std::max(movie.dataOffset() + 4, from);
    scanList(file, ChunkCursor(file, begin, movie.dataEnd(), kMovieDepth, HeaderReads::ahead), found);
  }
}

}  // namespace platform::avifile
