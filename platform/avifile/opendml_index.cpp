// OpenDML indexes: the stream's indx chunk is either a super index, whose
// entries point at standard indexes ("ix##" chunks, one or more per RIFF
// part), or itself a standard index. Standard index entries give each
// chunk's data offset from a 64-bit base; the size's top bit marks chunks
// that are no key frames.
#include <array>
#include <map>

#include "platform/avifile/chunk_index.h"
#include "platform/avifile/errors.h"
#include "platform/avifile/index_entries.h"

namespace platform::avifile {
namespace {

constexpr std::uint32_t kIndexHeaderBytes = 24;
constexpr std::uint8_t kIndexOfIndexes = 0;
constexpr std::uint8_t kIndexOfChunks = 1;
constexpr std::uint32_t kSuperEntryLongs = 4;     // offset (2), size, duration
constexpr std::uint32_t kStandardEntryLongs = 2;  // offset, size (and more for field indexes)
constexpr std::uint32_t kSizeMask = 0x7FFFFFFF;

struct IndexHeader {
  std::uint32_t entryBytes;
  std::uint8_t type;
  std::uint32_t entries;
  FOURCC chunkId;
  std::uint64_t baseOffset;  // standard indexes only
};

// Refuses an index whose chunks overlap one already read, so that a super
// index that names one standard index many times costs no more than the
// file holds.
class VisitedChunks {
 public:
  void enter(const Chunk& chunk) {
    const std::uint64_t begin = chunk.offset, end = chunk.dataEnd();
    const auto after = ranges_.lower_bound(begin);
    if (after != ranges_.end() && after->first < end) malformed("index chunks overlap");
    if (after != ranges_.begin() && std::prev(after)->second > begin)
      malformed("index chunks overlap");
    ranges_.emplace(begin, end);
  }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;  // begin -> end
};

class OpenDmlReader {
 public:
  OpenDmlReader(const FileSource& file, int stream) : file_(file), stream_(stream), chunks_(file) {}

  StreamChunks read(const Chunk& indx) {
    readIndex(indx, 1);
    return chunks_.take();
  }

 private:
  IndexHeader header(const Chunk& index) const {
    std::array<std::byte, kIndexHeaderBytes> bytes{};
    if (index.size < kIndexHeaderBytes) malformed("an index too short");
    file_.readExactly(index.dataOffset(), bytes);
    const Fields f(bytes);
    IndexHeader h{.entryBytes = f.u16(0) * 4u,
                  .type = f.u8(3),
                  .entries = f.u32(4),
                  .chunkId = f.u32(8),
                  .baseOffset = f.u64(12)};
    const std::uint32_t leastLongs = h.type == kIndexOfIndexes ? kSuperEntryLongs : kStandardEntryLongs;
    if (h.entryBytes < leastLongs * 4) malformed("index entries too short");
    if (std::uint64_t(h.entries) * h.entryBytes > index.size - kIndexHeaderBytes)
      malformed("more index entries than the index holds");
    if (sampleChunkStream(h.chunkId) != stream_) malformed("an index of another stream");
    return h;
  }

  void readIndex(const Chunk& index, int depth) {
    visited_.enter(index);
    const IndexHeader h = header(index);
    const std::uint64_t entries = index.dataOffset() + kIndexHeaderBytes;
    if (h.type == kIndexOfChunks) {
      forEachIndexEntry(file_, entries, h.entries, h.entryBytes, [&](const Fields& e) {
        chunks_.add(h.baseOffset + e.u32(0), e.u32(4) & kSizeMask);
        return true;
      });
    } else if (h.type == kIndexOfIndexes && depth < limits::kMaxIndexDepth) {
      forEachIndexEntry(file_, entries, h.entries, h.entryBytes, [&](const Fields& e) {
        readIndex(indexChunkAt(e.u64(0)), depth + 1);
        return true;
      });
    } else {
      malformed("an index of an unknown kind, or nested too deep");
    }
  }

  Chunk indexChunkAt(std::uint64_t offset) const {
    if (!file_.contains(offset, Chunk::kHeaderBytes)) malformed("an index outside the file");
    std::array<std::byte, Chunk::kHeaderBytes> bytes{};
    file_.readExactly(offset, bytes);
    const Chunk chunk{.id = Fields(bytes).u32(0), .offset = offset, .size = Fields(bytes).u32(4)};
    if (!file_.contains(chunk.dataOffset(), chunk.size)) malformed("an index outside the file");
    return chunk;
  }

  const FileSource& file_;
  int stream_;
  ChunkListBuilder chunks_;
  VisitedChunks visited_;
};

}  // namespace

std::optional<StreamChunks> chunksFromOpenDmlIndex(const FileSource& file, const FileLayout& layout,
                                                   int stream) {
  const auto& indx = layout.streams.at(std::size_t(stream)).openDmlIndex;
  if (!indx) return std::nullopt;
  try {
    return OpenDmlReader(file, stream).read(*indx);
  } catch (const AviError& error) {
    if (error.code() != AVIERR_BADFORMAT) throw;
    return std::nullopt;  // a broken index: the caller falls back
  }
}

}  // namespace platform::avifile
