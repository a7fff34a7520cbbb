/*
 * Decodes the RIFF structure that the rest of the reader builds on. Fields assembles integers from
 * bytes with a bounds check on each, ChunkCursor steps from header to header within a fixed range,
 * and the id functions sort movie chunks by stream. A cursor keeps its own position and only
 * borrows the FileSource, which must outlive it.
 */
#include "platform/avifile/riff.h"

#include <array>
#include <cctype>

#include "platform/avifile/errors.h"
#include "platform/avifile/limits.h"

namespace platform::avifile {

// The wider reads all come down to this check, so a field that straddles the end of the block is
// refused as well.
std::uint8_t Fields::u8(std::size_t at) const {
  if (at >= bytes_.size()) malformed("a field beyond its chunk");
  return std::uint8_t(bytes_[at]);
}

// The low byte comes first: bytes 34 12 give 0x1234.
std::uint16_t Fields::u16(std::size_t at) const { return std::uint16_t(u8(at) | u8(at + 1) << 8); }

std::uint32_t Fields::u32(std::size_t at) const {
  return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
}

std::uint64_t Fields::u64(std::size_t at) const {
  return std::uint64_t(u32(at)) | std::uint64_t(u32(at + 4)) << 32;
}

ChunkCursor::ChunkCursor(const FileSource& file, std::uint64_t begin, std::uint64_t end, int depth,
                         HeaderReads reads)
    : file_(file), position_(begin), end_(std::min(end, file.size())), depth_(depth), reads_(reads) {
  if (depth > limits::kMaxListDepth) malformed("lists nest too deep");
}

ChunkCursor ChunkCursor::inside(const FileSource& file, const Chunk& list, int depth, HeaderReads reads) {
  // Skips the four bytes of list type that open the data: for a list at offset 12 the data start
  // at 20 and the first chunk at 24.
  return ChunkCursor(file, list.dataOffset() + 4, list.dataEnd(), depth + 1, reads);
}

std::optional<Chunk> ChunkCursor::next() {
  // The first test guards the unsigned subtraction, as a begin beyond the end would wrap to a huge
  // remainder. Returning none leaves the position alone, so further calls return none too.
  if (position_ >= end_ || end_ - position_ < Chunk::kHeaderBytes) return std::nullopt;
  std::array<std::byte, Chunk::kListHeaderBytes> header{};
  const bool roomForListType = end_ - position_ >= Chunk::kListHeaderBytes;
  // With 8 to 11 bytes left only the plain header is read; the rest of the array stays zero.
  const std::span bytes = std::span(header).first(roomForListType ? header.size() : Chunk::kHeaderBytes);
  if (reads_ == HeaderReads::ahead)
    file_.readAhead(position_, bytes);
  else
    file_.readExactly(position_, bytes);
  const Fields fields(header);
  Chunk chunk{.id = fields.u32(0), .offset = position_, .size = fields.u32(4)};
  const bool list = chunk.id == fourcc("RIFF") || chunk.id == fourcc("LIST");
  if (list) {
    if (chunk.size < 4 || !roomForListType) return std::nullopt;
    chunk.listType = fields.u32(8);
    // A list that overruns is cut to the walk's end wherever that lies. At least 12 bytes are left
    // here, so the new size is 4 or more, and being smaller than the old one it fits 32 bits.
    if (chunk.dataEnd() > end_) chunk.size = std::uint32_t(end_ - chunk.dataOffset());
  } else if (chunk.dataEnd() > end_) {
    const bool cutByEndOfFile = end_ == file_.size() && chunk.dataOffset() < end_;
    if (!cutByEndOfFile) return std::nullopt;
    chunk.size = std::uint32_t(end_ - chunk.dataOffset());
  }
  // An odd size skips a pad byte: a chunk at 100 with 5 data bytes ends at 113, and the next
  // starts at 114.
  position_ = chunk.paddedEnd();
  return chunk;
}

std::optional<FOURCC> chunkIdAt(const FileSource& file, std::uint64_t offset) {
  std::array<std::byte, 4> id{};
  // Uses the read that reports failure instead of throwing, so a caller can probe doubtful
  // offsets.
  if (!file.readAt(offset, id)) return std::nullopt;
  return Fields(id).u32(0);
}

std::vector<std::byte> readChunkData(const FileSource& file, const Chunk& chunk,
                                     std::uint32_t limit) {
  // Checked before the allocation, which the file's own size field would otherwise control.
  if (chunk.size > limit) malformed("a header chunk too large");
  std::vector<std::byte> data(chunk.size);
  file.readExactly(chunk.dataOffset(), data);
  return data;
}

namespace {

// Character 0 is the lowest byte, matching the order in the file.
char idChar(FOURCC id, int i) { return char(id >> (8 * i) & 0xFF); }

// The stream number of an id "##xx", for ids of any two letters.
std::optional<int> idStream(FOURCC id) {
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  if (!digit(idChar(id, 0)) || !digit(idChar(id, 1))) return std::nullopt;
  // "01wb" gives 1 and "42dc" gives 42, so the result lies between 0 and 99.
  return (idChar(id, 0) - '0') * 10 + (idChar(id, 1) - '0');
}

bool idLetters(FOURCC id, const char (&letters)[3]) {
  return idChar(id, 2) == letters[0] && idChar(id, 3) == letters[1];
}

}  // namespace

std::optional<int> sampleChunkStream(FOURCC id) {
  if (idLetters(id, "pc") || idLetters(id, "ix")) return std::nullopt;
  // The cast matters: isalnum is undefined for negative values, which a char above 0x7F may be.
  if (!std::isalnum(static_cast<unsigned char>(idChar(id, 2))) ||
      !std::isalnum(static_cast<unsigned char>(idChar(id, 3))))
    return std::nullopt;
  return idStream(id);
}

std::optional<int> paletteChangeStream(FOURCC id) {
  return idLetters(id, "pc") ? idStream(id) : std::nullopt;
}

}  // namespace platform::avifile
