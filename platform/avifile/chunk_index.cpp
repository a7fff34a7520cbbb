#include "platform/avifile/chunk_index.h"

#include "platform/avifile/limits.h"

namespace platform::avifile {

void ChunkListBuilder::add(std::uint64_t dataOffset, std::uint32_t size) {
  if (chunks_.size() >= limits::kMaxSamples) return;
  if (size > limits::kMaxSampleChunk || !file_.contains(dataOffset, size)) return;
  chunks_.push_back({dataOffset, size});
}

IndexedChunks indexedStreamChunks(const AviFile& file, int stream) {
  if (auto chunks = chunksFromOpenDmlIndex(file, stream); chunks && !chunks->empty())
    return {std::move(*chunks), IndexSource::openDml};
  // idx1 offsets are 32 bits and cover the first RIFF alone: a file with
  // extension parts but no OpenDML index is scanned.
  if (file.layout.movieLists.size() <= 1) {
    if (auto chunks = chunksFromIdx1(file, stream); chunks && !chunks->empty())
      return {std::move(*chunks), IndexSource::idx1};
  }
  return {chunksFromMovieScan(file, stream), IndexSource::movieScan};
}

ChunkList streamChunks(const AviFile& file, int stream) {
  return indexedStreamChunks(file, stream).chunks;
}

}  // namespace platform::avifile
