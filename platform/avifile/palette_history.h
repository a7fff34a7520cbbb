// The colour table of a palettised stream at each of its frames: the
// format's own, changed by every palette change ("##pc" chunk) that comes
// before the frame. Tables are kept at intervals, so that the table of any
// frame costs a bounded number of changes to work out, and the changes
// themselves cost no more memory than the file gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap.h"

namespace platform::avifile {

class PaletteHistory {
 public:
  // The format's colour table, 256 entries at most.
  explicit PaletteHistory(std::span<const RGBQUAD> table);

  // The data of a palette change from `frame` on: the first entry, the
  // count (0 for 256), flags, then that many entries of red, green, blue
  // and a flag byte. Changes come in the order of their frames; entries
  // past the table are left out, and a change that holds fewer entries
  // than it counts is no change.
  void add(std::uint32_t frame, std::span<const std::byte> data);

  std::uint32_t changes() const { return std::uint32_t(changes_.size()); }
  // The table in effect at `frame`, into `table` of the format's number of
  // entries.
  void tableAt(std::uint32_t frame, std::span<RGBQUAD> table) const;

 private:
  struct Change {
    std::uint32_t frame;
    std::uint16_t first;
    std::uint16_t count;
    std::uint64_t entriesAt;  // in entries_
  };
  static constexpr std::size_t kChangesPerKeptTable = 64;

  void apply(const Change& change, std::span<RGBQUAD> table) const;

  std::vector<Change> changes_;
  std::vector<RGBQUAD> entries_;  // of every change, one after the other
  // keptTables_[k]: the table after the first k × kChangesPerKeptTable changes.
  std::vector<std::vector<RGBQUAD>> keptTables_;
  std::vector<RGBQUAD> latest_;  // the table after every change so far
};

}  // namespace platform::avifile
