#include "platform/avifile/chunk_index.h"

#include "platform/avifile/limits.h"

namespace platform::avifile {

void ChunkListBuilder::add(std::uint64_t dataOffset, std::uint32_t size) {
  if (chunks_.samples.size() >= limits::kMaxSamples) return;
  if (!file_.contains(dataOffset, size)) {
    // Cut off by the end of the file: the bytes there are, if any.
    if (dataOffset >= file_.size()) return;
    size = std::uint32_t(file_.size() - dataOffset);
  }
  if (size > limits::kMaxSampleChunk) return;
  chunks_.samples.push_back({dataOffset, size});
}

void ChunkListBuilder::addPaletteChange(std::uint64_t dataOffset, std::uint32_t size) {
  if (!file_.contains(dataOffset, size)) return;
  chunks_.paletteChanges.push_back({std::uint32_t(chunks_.samples.size()), size, dataOffset});
}

IndexedChunks indexedStreamChunks(const AviFile& file, int stream, PaletteChanges paletteChanges) {
  if (auto chunks = chunksFromOpenDmlIndex(file, stream); chunks && !chunks->samples.empty()) {
    if (paletteChanges == PaletteChanges::wanted)
      chunks->paletteChanges = chunksFromMovieScan(file, stream).paletteChanges;
    return {std::move(*chunks), IndexSource::openDml};
  }
  // idx1 offsets are 32 bits and cover the first RIFF alone: a file with
  // extension parts but no OpenDML index is scanned.
  if (file.layout.movieLists.size() <= 1) {
    if (auto chunks = chunksFromIdx1(file, stream); chunks && !chunks->samples.empty())
      return {std::move(*chunks), IndexSource::idx1};
  }
  return {chunksFromMovieScan(file, stream), IndexSource::movieScan};
}

StreamChunks streamChunks(const AviFile& file, int stream, PaletteChanges paletteChanges) {
  return indexedStreamChunks(file, stream, paletteChanges).chunks;
}

}  // namespace platform::avifile
