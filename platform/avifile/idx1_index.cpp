// The idx1 index of the first RIFF. Its offsets point at chunk headers,
// counted from the movi list's type field or, in some files, from the start
// of the file; which one is told by the chunk id found at the offset.
#include <array>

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

bool chunkIdAt(const FileSource& file, std::uint64_t offset, FOURCC id) {
  std::array<std::byte, 4> found{};
  return file.readAt(offset, found) && Fields(found).u32(0) == id;
}

// The base that offsets count from, judged on the first sample entries.
std::optional<std::uint64_t> offsetBase(const AviFile& file, const Chunk& idx1,
                                        std::uint64_t entries) {
  const std::uint64_t relativeBase = file.layout.movieLists.front().dataOffset();
  std::optional<std::uint64_t> base;
  int probes = 0;
  forEachIndexEntry(file.source, idx1.dataOffset(), entries, kEntryBytes,
                    [&](const Fields& fields) {
                      const Idx1Entry entry = entryOf(fields);
                      if (!sampleChunkStream(entry.id)) return true;
                      if (chunkIdAt(file.source, relativeBase + entry.offset, entry.id))
                        base = relativeBase;
                      else if (chunkIdAt(file.source, entry.offset, entry.id))
                        base = 0;
                      return !base && ++probes < limits::kIdx1ProbeEntries;
                    });
  return base;
}

}  // namespace

std::optional<StreamChunks> chunksFromIdx1(const AviFile& file, int stream) {
  const auto& idx1 = file.layout.idx1;
  if (!idx1 || file.layout.movieLists.empty()) return std::nullopt;
  const std::uint64_t entries = idx1->size / kEntryBytes;
  const auto base = offsetBase(file, *idx1, entries);
  if (!base) return std::nullopt;
  ChunkListBuilder chunks(file.source);
  forEachIndexEntry(file.source, idx1->dataOffset(), entries, kEntryBytes,
                    [&](const Fields& fields) {
                      const Idx1Entry entry = entryOf(fields);
                      const std::uint64_t data = *base + entry.offset + Chunk::kHeaderBytes;
                      if (sampleChunkStream(entry.id) == stream)
                        chunks.add(data, entry.size);
                      else if (paletteChangeStream(entry.id) == stream)
                        chunks.addPaletteChange(data, entry.size);
                      return true;
                    });
  return chunks.take();
}

}  // namespace platform::avifile
