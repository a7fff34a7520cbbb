/*
 * Walks the RIFF tree of a file held in memory and flattens it into a list, which the find
 * functions search from the front. The read and write helpers touch single fields at offsets taken
 * from that list; they check no bounds and use the host's byte order, which is RIFF's on
 * little-endian machines.
 */
#include "riff_map.h"

#include <cstring>

namespace hostile {
namespace {

std::string fourccAt(const Bytes& bytes, std::size_t at) {
  std::string text(4, ' ');
  std::memcpy(text.data(), bytes.data() + at, 4);
  return text;
}

bool isList(const std::string& id) { return id == "RIFF" || id == "LIST"; }

class Walker {
 public:
  explicit Walker(const Bytes& file) : file_(file) {}

  std::vector<ChunkAt> walk() {
    children(0, file_.size(), -1);
    return chunks_;
  }

 private:
  void children(std::size_t from, std::size_t to, int stream) {
    std::size_t at = from;
    while (at + 8 <= to) {
      ChunkAt chunk{fourccAt(file_, at), "", at, read32(file_, at + 4), stream};
      const std::size_t end = chunk.dataOffset() + chunk.size;
      // A chunk that overruns its parent ends this level, as its size cannot lead to a next
      // sibling; the levels above go on.
      if (end > to) return;
      if (isList(chunk.id) && chunk.size >= 4) chunk.listType = fourccAt(file_, chunk.dataOffset());
      // Counted over the whole file, so the first strl gets 0 and hands it down to its children.
      if (chunk.listType == "strl") chunk.stream = ++streams_;
      chunks_.push_back(chunk);
      if (!chunk.listType.empty()) children(chunk.payloadOffset(), end, chunk.stream);
      // An odd chunk is followed by a pad byte that its size leaves out: a header at 100 with size
      // 5 ends at 113, and the next header is at 114.
      at = end + (chunk.size & 1);
    }
  }

  const Bytes& file_;
  std::vector<ChunkAt> chunks_;
  int streams_ = -1;
};

}  // namespace

std::vector<ChunkAt> mapChunks(const Bytes& file) { return Walker(file).walk(); }

std::optional<ChunkAt> findChunk(const std::vector<ChunkAt>& chunks, const std::string& id,
                                 int stream) {
  for (const ChunkAt& chunk : chunks)
    if (chunk.id == id && (stream < 0 || chunk.stream == stream)) return chunk;
  return std::nullopt;
}

std::optional<ChunkAt> findList(const std::vector<ChunkAt>& chunks, const std::string& type) {
  for (const ChunkAt& chunk : chunks)
    if (chunk.listType == type) return chunk;
  return std::nullopt;
}

std::uint32_t read32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::uint16_t read16(const Bytes& bytes, std::size_t at) {
  std::uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

void write32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

void write16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  std::memcpy(bytes.data() + at, &value, 2);
}

}  // namespace hostile
