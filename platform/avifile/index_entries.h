// Reads the fixed-size entries of an index chunk from the file a block at a
// time, so that a large index costs no allocation of its size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/avifile/file_source.h"
#include "platform/avifile/limits.h"
#include "platform/avifile/riff.h"

namespace platform::avifile {

// Calls visit(Fields of one entry) for `count` entries of `entryBytes` bytes
// from `offset` on; visit returns false to stop. The caller has checked
// that the entries lie inside the file.
template <typename Visit>
void forEachIndexEntry(const FileSource& file, std::uint64_t offset, std::uint64_t count,
                       std::uint32_t entryBytes, Visit visit) {
  const std::uint64_t perBlock = std::max<std::uint64_t>(1, limits::kIndexReadBlock / entryBytes);
  std::vector<std::byte> block;
  for (std::uint64_t first = 0; first < count; first += perBlock) {
    const std::uint64_t entries = std::min(perBlock, count - first);
    block.resize(std::size_t(entries * entryBytes));
    file.readExactly(offset + first * entryBytes, block);
    for (std::uint64_t i = 0; i < entries; ++i) {
      const Fields entry(std::span<const std::byte>(block).subspan(std::size_t(i * entryBytes), entryBytes));
      if (!visit(entry)) return;
    }
  }
}

}  // namespace platform::avifile
