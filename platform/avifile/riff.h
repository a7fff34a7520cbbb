// RIFF building blocks: four-character codes, little-endian fields, chunks,
// and a cursor that walks the chunks of one list within its bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/avifile/file_source.h"
#include "win32.h"

namespace platform::avifile {

constexpr FOURCC fourcc(const char (&text)[5]) {
  return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

// Little-endian fields of a block read from the file. A field beyond the
// block is a malformed file (parsers check sizes first; this is the net).
class Fields {
 public:
  explicit Fields(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  std::uint8_t u8(std::size_t at) const;
  std::uint16_t u16(std::size_t at) const;
  std::uint32_t u32(std::size_t at) const;
  std::uint64_t u64(std::size_t at) const;

 private:
  std::span<const std::byte> bytes_;
};

struct Chunk {
  static constexpr std::uint32_t kHeaderBytes = 8;
  static constexpr std::uint32_t kListHeaderBytes = 12;  // with the list type

  FOURCC id = 0;
  std::uint64_t offset = 0;  // of the header
  std::uint32_t size = 0;    // of the data
  FOURCC listType = 0;       // RIFF and LIST only

  std::uint64_t dataOffset() const { return offset + kHeaderBytes; }
  std::uint64_t dataEnd() const { return dataOffset() + size; }
  // Where the next chunk starts: data are padded to an even size.
  std::uint64_t paddedEnd() const { return dataEnd() + (size & 1); }
  bool isList(FOURCC type) const { return listType == type && listType != 0; }
};

// How a walk reads chunk headers: through the file's small cached block
// (the header lists, a few dozen chunks), or ahead in large blocks (the
// movie data, chunk after chunk).
enum class HeaderReads { cached, ahead };

// The chunks one after another in [begin, end) of the file. A chunk whose
// size runs past the end of the file is cut to the bytes there are (a
// truncated file keeps what it holds, as long as its last chunk keeps its
// header and a byte of data) and is the walk's last; a chunk that runs past
// the end of its list inside the file ends the walk.
class ChunkCursor {
 public:
  ChunkCursor(const FileSource& file, std::uint64_t begin, std::uint64_t end, int depth,
              HeaderReads reads = HeaderReads::cached);
  // The chunks of a RIFF or LIST chunk; throws when lists nest too deep.
  static ChunkCursor inside(const FileSource& file, const Chunk& list, int depth,
                            HeaderReads reads = HeaderReads::cached);

  std::optional<Chunk> next();
  int depth() const { return depth_; }

 private:
  const FileSource& file_;
  std::uint64_t position_;
  std::uint64_t end_;
  int depth_;
  HeaderReads reads_;
};

// The id of the chunk whose header is at `offset`; none past the file.
std::optional<FOURCC> chunkIdAt(const FileSource& file, std::uint64_t offset);

// A whole chunk's data; throws when the chunk is larger than `limit`.
std::vector<std::byte> readChunkData(const FileSource& file, const Chunk& chunk,
                                     std::uint32_t limit);

// The stream that a chunk id such as "01wb" names; none for ids of other
// kinds (JUNK, rec lists, "ix##" indexes), for palette changes ("##pc") and
// for "##ix" indexes, none of which is a sample.
std::optional<int> sampleChunkStream(FOURCC id);

// The stream that a palette change ("##pc") belongs to; none for other ids.
std::optional<int> paletteChangeStream(FOURCC id);

}  // namespace platform::avifile
