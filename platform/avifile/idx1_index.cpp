// The idx1 index of the first RIFF. Its offsets point at chunk headers,
// counted from the movi list's type field or, in some files, from the start
// of the file; which one is told by the chunk id found at the offset.
#include "platform/avifile/chunk_index.h"
#include "platform/avifile/index_entries.h"

namespace platform::avifile {
namespace {

constexpr std::uint32_t kEntryBytes = 16;

struct Idx1Entry {
  FOURCC id;
  std::uint32_t offset;
  std::uint32_t size;
};

Idx1Entry entryOf(const Fields& fields) { return {fields.u32(0), fields.u32(8), fields.u32(12)}; }

// The base that offsets count from, judged on the first sample entries.
std::optional<std::uint64_t> offsetBase(const FileSource& file, const FileLayout& layout,
                                        const Chunk& idx1, std::uint64_t entries) {
  const std::uint64_t relativeBase = layout.movieLists.front().dataOffset();
  std::optional<std::uint64_t> base;
  int probes = 0;
  forEachIndexEntry(file, idx1.dataOffset(), entries, kEntryBytes, [&](const Fields& fields) {
    const Idx1Entry entry = entryOf(fields);
    if (!sampleChunkStream(entry.id)) return true;
    if (chunkIdAt(file, relativeBase + entry.offset) == entry.id)
      base = relativeBase;
    else if (chunkIdAt(file, entry.offset) == entry.id)
      base = 0;
    return !base && ++probes < limits::kIdx1ProbeEntries;
  });
  return base;
}

}  // namespace

std::vector<StreamChunks> chunksFromIdx1(const FileSource& file, const FileLayout& layout) {
  const auto& idx1 = layout.idx1;
  if (!idx1 || layout.movieLists.empty()) return {};
  const std::uint64_t entries = idx1->size / kEntryBytes;
  const auto base = offsetBase(file, layout, *idx1, entries);
  if (!base) return {};
  std::vector<ChunkListBuilder> streams(layout.streams.size(), ChunkListBuilder(file));
  const auto builderOf = [&](std::optional<int> stream) {
    return stream && std::size_t(*stream) < streams.size() ? &streams[std::size_t(*stream)] : nullptr;
  };
  forEachIndexEntry(file, idx1->dataOffset(), entries, kEntryBytes, [&](const Fields& fields) {
    const Idx1Entry entry = entryOf(fields);
    const std::uint64_t data = *base + entry.offset + Chunk::kHeaderBytes;
    if (ChunkListBuilder* samples = builderOf(sampleChunkStream(entry.id)))
      samples->add(data, entry.size);
    else if (ChunkListBuilder* changes = builderOf(paletteChangeStream(entry.id)))
      changes->addPaletteChange(data, entry.size);
    return true;
  });
  std::vector<StreamChunks> chunks;
  for (ChunkListBuilder& stream : streams) chunks.push_back(stream.take());
  return chunks;
}

}  // namespace platform::avifile
