#include "platform/avifile/chunk_index.h"

#include <algorithm>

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

// The header of the stream's last chunk in the file, when the chunk there
// is one of the stream's, as the index says.
std::optional<std::uint64_t> lastIndexedChunk(const FileSource& file, const StreamChunks& chunks,
                                              std::size_t stream) {
  std::uint64_t lastData = 0;
  for (const ChunkRef& chunk : chunks.samples) lastData = std::max(lastData, chunk.dataOffset);
  for (const PaletteChangeRef& change : chunks.paletteChanges) lastData = std::max(lastData, change.dataOffset);
  if (lastData < Chunk::kHeaderBytes) return std::nullopt;
  const std::uint64_t header = lastData - Chunk::kHeaderBytes;
  const std::optional<FOURCC> id = chunkIdAt(file, header);
  if (!id || (sampleChunkStream(*id) != int(stream) && paletteChangeStream(*id) != int(stream)))
    return std::nullopt;
  return header;
}

// Whether an index gives fewer samples than the stream's header counts.
bool fewerThanTheHeaderCounts(const StreamHeader& header, const StreamChunks& chunks) {
  if (header.sampleSize == 0) return chunks.samples.size() < header.length;
  std::uint64_t bytes = 0;
  for (const ChunkRef& chunk : chunks.samples) bytes += chunk.size;
  return bytes / header.sampleSize < header.length;
}

// For each indexed stream, the chunk after which the movie data may hold
// chunks of it that its index leaves out: the last chunk that any index
// gives, or the stream's own last one when its index gives fewer samples
// than its header counts. None for other streams.
std::vector<std::optional<std::uint64_t>> indexEnds(const FileSource& file, const FileLayout& layout,
                                                    const std::vector<StreamIndex>& streams) {
  std::vector<std::optional<std::uint64_t>> own(streams.size());
  std::optional<std::uint64_t> last;
  for (std::size_t s = 0; s < streams.size(); ++s) {
    if (streams[s].source == IndexSource::movieScan) continue;
    own[s] = lastIndexedChunk(file, streams[s].chunks, s);
    if (own[s] && (!last || *own[s] > *last)) last = own[s];
  }
  std::vector<std::optional<std::uint64_t>> ends(streams.size());
  for (std::size_t s = 0; s < streams.size(); ++s) {
    if (streams[s].source == IndexSource::movieScan) continue;
    const bool shortOfItsHeader = fewerThanTheHeaderCounts(*layout.streams[s].header, streams[s].chunks);
    ends[s] = shortOfItsHeader && own[s] ? own[s] : last;
  }
  return ends;
}

void addTo(ChunkListBuilder& builder, const MovieChunk& found) {
  if (found.paletteChange)
    builder.addPaletteChange(found.chunk.dataOffset(), found.chunk.size);
  else
    builder.add(found.chunk.dataOffset(), found.chunk.size);
}

// What the pass over the movie data collects for one stream: every chunk
// (for a stream without an index, or the palette changes that an OpenDML
// index does not list), and the chunks after the end of its index.
struct Collector {
  std::optional<ChunkListBuilder> every;
  std::optional<ChunkListBuilder> past;
  std::uint64_t indexEnd = 0;  // the header of the chunk that `past` follows
  std::size_t indexedSamples = 0;
};

// One pass over the movie data for what the indexes leave out: from the
// start when a stream needs every chunk, else from the earliest index end.
void scanForUnindexedChunks(const FileSource& file, const FileLayout& layout,
                            std::vector<StreamIndex>& streams) {
  const std::vector<std::optional<std::uint64_t>> ends = indexEnds(file, layout, streams);
  std::vector<Collector> collectors(streams.size());
  std::optional<std::uint64_t> from;
  for (std::size_t s = 0; s < streams.size(); ++s) {
    const StreamDescription& stream = layout.streams[s];
    if (!stream.header) continue;
    const IndexSource source = streams[s].source;
    const bool wantsPaletteChanges =
        source == IndexSource::openDml && paletteOf(*stream.header, stream.format).has_value();
    if (source == IndexSource::movieScan || wantsPaletteChanges) {
      collectors[s].every.emplace(file);
      from = 0;
    }
    if (ends[s]) {
      collectors[s].indexEnd = *ends[s];
      collectors[s].indexedSamples = streams[s].chunks.samples.size();
      collectors[s].past.emplace(file, std::move(streams[s].chunks));
      from = std::min(from.value_or(*ends[s]), *ends[s]);
    }
  }
  if (!from) return;
  scanMovieData(file, layout, *from, [&](const MovieChunk& found) {
    if (std::size_t(found.stream) >= collectors.size()) return;
    Collector& collector = collectors[std::size_t(found.stream)];
    if (collector.every) addTo(*collector.every, found);
    if (collector.past && found.chunk.offset > collector.indexEnd) addTo(*collector.past, found);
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
