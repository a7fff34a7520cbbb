// Where the chunks of an AVI file lie, so that a malformed copy can damage
// one field or one size at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi_writer.h"

namespace hostile {

using testsupport::Bytes;

struct ChunkAt {
  std::string id;        // "strf", "LIST", "00dc"
  std::string listType;  // "hdrl", "movi" for RIFF and LIST; empty for others
  std::size_t offset;    // of the chunk's header
  std::uint32_t size;    // as the file states it
  int stream;            // the strl list it belongs to, counted from 0; -1 outside one
  std::size_t dataOffset() const { return offset + 8; }
  // Past the list type for RIFF and LIST.
  std::size_t payloadOffset() const { return dataOffset() + (listType.empty() ? 0 : 4); }
};

// Every chunk, in file order, parents before their children. Only chunks
// that lie wholly inside the file and their parent are listed.
std::vector<ChunkAt> mapChunks(const Bytes& file);

// The first chunk with this id (and, for lists, this type; for stream
// chunks, of this stream), if any.
std::optional<ChunkAt> findChunk(const std::vector<ChunkAt>& chunks, const std::string& id,
                                 int stream = -1);
std::optional<ChunkAt> findList(const std::vector<ChunkAt>& chunks, const std::string& type);

std::uint32_t read32(const Bytes& bytes, std::size_t at);
std::uint16_t read16(const Bytes& bytes, std::size_t at);
void write32(Bytes& bytes, std::size_t at, std::uint32_t value);
void write16(Bytes& bytes, std::size_t at, std::uint16_t value);

}  // namespace hostile
