#include "platform/avifile/chunk_index.h"

#include "platform/avifile/limits.h"
#include "platform/avifile/stream_format.h"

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

StreamChunks ChunkListBuilder::take() {
  chunks_.samples.shrink_to_fit();
  chunks_.paletteChanges.shrink_to_fit();
  return std::move(chunks_);
}

namespace {

// Each stream's own index: its OpenDML index, else its entries in idx1.
std::vector<StreamIndex> readIndexes(const FileSource& file, const FileLayout& layout) {
  std::vector<StreamIndex> streams(layout.streams.size());
  std::optional<std::vector<StreamChunks>> idx1;  // read when a stream first needs it
  for (std::size_t s = 0; s < streams.size(); ++s) {
    if (!layout.streams[s].header) continue;
    auto openDml = chunksFromOpenDmlIndex(file, layout, int(s));
    if (openDml && !openDml->samples.empty()) {
      streams[s] = {std::move(*openDml), IndexSource::openDml};
      continue;
    }
    // idx1 offsets are 32 bits and cover the first RIFF alone: a file with
    // extension parts but no OpenDML index is scanned.
    if (layout.movieLists.size() > 1) continue;
    if (!idx1) idx1 = chunksFromIdx1(file, layout);
    if (s < idx1->size() && !(*idx1)[s].samples.empty())
      streams[s] = {std::move((*idx1)[s]), IndexSource::idx1};
  }
  return streams;
}

bool chunkOfStream(const FileSource& file, std::uint64_t header, std::size_t stream) {
  const std::optional<FOURCC> id = chunkIdAt(file, header);
  return id && (sampleChunkStream(*id) == int(stream) || paletteChangeStream(*id) == int(stream));
}

// The header of the last chunk in the file that any index gives, when the
// chunk there is the one the index names.
std::optional<std::uint64_t> lastIndexedChunk(const FileSource& file,
                                              const std::vector<StreamIndex>& streams) {
  std::optional<std::uint64_t> lastData;
  std::size_t lastStream = 0;
  const auto consider = [&](std::uint64_t dataOffset, std::size_t stream) {
    if (dataOffset < Chunk::kHeaderBytes || (lastData && *lastData >= dataOffset)) return;
    lastData = dataOffset;
    lastStream = stream;
  };
  for (std::size_t s = 0; s < streams.size(); ++s) {
    if (streams[s].source == IndexSource::movieScan) continue;
    for (const ChunkRef& chunk : streams[s].chunks.samples) consider(chunk.dataOffset, s);
    for (const PaletteChangeRef& change : streams[s].chunks.paletteChanges) consider(change.dataOffset, s);
  }
  if (!lastData || !chunkOfStream(file, *lastData - Chunk::kHeaderBytes, lastStream)) return std::nullopt;
  return *lastData - Chunk::kHeaderBytes;
}

void addTo(ChunkListBuilder& builder, const MovieChunk& found) {
  if (found.paletteChange)
    builder.addPaletteChange(found.chunk.dataOffset(), found.chunk.size);
  else
    builder.add(found.chunk.dataOffset(), found.chunk.size);
}

// What the pass over the movie data collects for one stream: every chunk
// (for a stream without an index, or the palette changes that an OpenDML
// index does not list), and the chunks after the last indexed one.
struct Collector {
  std::optional<ChunkListBuilder> every;
  std::optional<ChunkListBuilder> past;
  std::size_t indexedSamples = 0;
};

// One pass over the movie data for what the indexes leave out: from the
// start when a stream needs every chunk, else from the last indexed chunk.
void scanForUnindexedChunks(const FileSource& file, const FileLayout& layout,
                            std::vector<StreamIndex>& streams) {
  const std::optional<std::uint64_t> indexEnd = lastIndexedChunk(file, streams);
  std::vector<Collector> collectors(streams.size());
  bool fromStart = false;
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const StreamDescription& stream = layout.streams[s];
    if (!stream.header) continue;
    const IndexSource source = streams[s].source;
    const bool wantsPaletteChanges =
        source == IndexSource::openDml && paletteOf(*stream.header, stream.format).has_value();
    if (source == IndexSource::movieScan || wantsPaletteChanges) {
      collectors[s].every.emplace(file);
      fromStart = true;
    }
    if (source != IndexSource::movieScan && indexEnd) {
      collectors[s].indexedSamples = streams[s].chunks.samples.size();
      collectors[s].past.emplace(file, std::move(streams[s].chunks));
    }
  }
  if (!fromStart && !indexEnd) return;
  scanMovieData(file, layout, fromStart ? 0 : *indexEnd, [&](const MovieChunk& found) {
    if (std::size_t(found.stream) >= collectors.size()) return;
    Collector& collector = collectors[std::size_t(found.stream)];
    if (collector.every) addTo(*collector.every, found);
    if (collector.past && found.chunk.offset > *indexEnd) addTo(*collector.past, found);
  });
  for (std::size_t s = 0; s < streams.size(); ++s) {
    Collector& collector = collectors[s];
    if (collector.past) {
      streams[s].samplesPastIndex = std::uint32_t(collector.past->samples() - collector.indexedSamples);
      streams[s].chunks = collector.past->take();
    }
    if (!collector.every) continue;
    StreamChunks every = collector.every->take();
    if (streams[s].source == IndexSource::movieScan)
      streams[s].chunks = std::move(every);
    else
      streams[s].chunks.paletteChanges = std::move(every.paletteChanges);
  }
}

}  // namespace

std::vector<StreamIndex> indexStreams(const FileSource& file, const FileLayout& layout) {
  std::vector<StreamIndex> streams = readIndexes(file, layout);
  scanForUnindexedChunks(file, layout, streams);
  return streams;
}

}  // namespace platform::avifile
