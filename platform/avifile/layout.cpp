/*
 * Turns the headers of an AVI file into a FileLayout by walking its chunks with nested
 * ChunkCursors. readLayout takes the top-level RIFF parts in file order: the first gives the
 * streams, the first movi list and idx1, and later AVIX parts add one movi list each at most.
 * Movie data and indexes are only located here, as Chunk positions. Broken required headers end
 * the whole read through malformed.
 */
#include "platform/avifile/layout.h"

#include <algorithm>

#include "platform/avifile/errors.h"
#include "platform/avifile/limits.h"

namespace platform::avifile {
namespace {

constexpr std::uint32_t kStrhWithoutFrame = 48;
constexpr std::uint32_t kStrhWithFrame = 56;

StreamHeader parseStreamHeader(const std::vector<std::byte>& data) {
  if (data.size() < kStrhWithoutFrame) malformed("a stream header too short");
  const Fields f(data);
  StreamHeader h{
      .type = f.u32(0),
      .handler = f.u32(4),
      .flags = f.u32(8),
      .priority = f.u16(12),
      .language = f.u16(14),
      .initialFrames = f.u32(16),
      .scale = f.u32(20),
      .rate = f.u32(24),
      .start = f.u32(28),
      .length = f.u32(32),
      .suggestedBufferSize = f.u32(36),
      .quality = f.u32(40),
      .sampleSize = f.u32(44),
  };
  // The frame is optional: a header of 48 to 55 bytes is accepted and keeps an all-zero rectangle.
  if (data.size() >= kStrhWithFrame) {
    // Coordinates are signed 16-bit values, so 0xFFFF must become -1 and not 65535 before it
    // widens to LONG.
    const auto coordinate = [&f](std::size_t at) { return LONG(std::int16_t(f.u16(at))); };
    h.frame = RECT{coordinate(48), coordinate(50), coordinate(52), coordinate(54)};
  }
  return h;
}

std::string parseName(const std::vector<std::byte>& data) {
  std::string name;
  for (std::byte b : data) {
    if (b == std::byte{0}) break;
    name.push_back(char(b));
  }
  return name;
}

StreamDescription readStreamList(const FileSource& file, ChunkCursor chunks) {
  StreamDescription stream;
  while (auto chunk = chunks.next()) {
    // The first strh wins, as does the first strf that holds data, while a repeated strn or indx
    // replaces the one before. A chunk that fails its test matches no later branch and is skipped.
    if (chunk->id == fourcc("strh") && !stream.header) {
      stream.header = parseStreamHeader(readChunkData(file, *chunk, limits::kMaxHeaderChunk));
    } else if (chunk->id == fourcc("strf") && stream.format.empty()) {
      stream.format = readChunkData(file, *chunk, limits::kMaxHeaderChunk);
    } else if (chunk->id == fourcc("strn")) {
      stream.name = parseName(readChunkData(file, *chunk, limits::kMaxHeaderChunk));
    } else if (chunk->id == fourcc("indx")) {
      stream.openDmlIndex = *chunk;
    }
  }
  return stream;
}

void readHeaderList(const FileSource& file, ChunkCursor chunks, FileLayout& layout) {
  while (auto chunk = chunks.next()) {
    if (!chunk->isList(fourcc("strl"))) continue;
    if (layout.streams.size() == std::size_t(limits::kMaxStreams)) malformed("too many streams");
    // The description is added even when strh or strf was absent, since leaving it out would shift
    // the number of every later stream away from its chunk ids.
    layout.streams.push_back(
        readStreamList(file, ChunkCursor::inside(file, *chunk, chunks.depth())));
  }
}

// The first RIFF: headers, movie data and idx1.
void readFirstPart(const FileSource& file, const Chunk& riff, FileLayout& layout) {
  ChunkCursor chunks = ChunkCursor::inside(file, riff, 0);
  bool headers = false;
  while (auto chunk = chunks.next()) {
    if (chunk->isList(fourcc("hdrl")) && !headers) {
      readHeaderList(file, ChunkCursor::inside(file, *chunk, chunks.depth()), layout);
      headers = true;
    } else if (chunk->isList(fourcc("movi")) && layout.movieLists.empty()) {
      // Only the first movi of this part is kept, which makes it the front of movieLists, the list
      // that idx1 offsets are measured from.
      layout.movieLists.push_back(*chunk);
    } else if (chunk->id == fourcc("idx1") && !layout.idx1) {
      layout.idx1 = *chunk;
    }
  }
  // Missing movie data or idx1 is tolerated; a missing hdrl is not.
  if (!headers) malformed("no header list");
}

void readExtensionPart(const FileSource& file, const Chunk& riff, FileLayout& layout) {
  ChunkCursor chunks = ChunkCursor::inside(file, riff, 0);
  while (auto chunk = chunks.next()) {
    if (chunk->isList(fourcc("movi"))) {
      layout.movieLists.push_back(*chunk);
      return;
    }
  }
}

}  // namespace

FileLayout readLayout(const FileSource& file) {
  ChunkCursor parts(file, 0, file.size(), 0);
  const auto first = parts.next();
  // isList compares the list type alone, so the id is tested too; a LIST of type "AVI " would pass
  // otherwise.
  if (!first || first->id != fourcc("RIFF") || !first->isList(fourcc("AVI ")))
    malformed("not an AVI file");
  FileLayout layout;
  readFirstPart(file, *first, layout);
  while (auto part = parts.next()) {
    if (part->id == fourcc("RIFF") && part->isList(fourcc("AVIX")))
      readExtensionPart(file, *part, layout);
  }
  return layout;
}

}  // namespace platform::avifile
