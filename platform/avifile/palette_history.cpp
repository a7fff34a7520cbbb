/*
 * Replays palette changes over a colour table. An accepted change is decoded once into a shared
 * entry array and applied to a running latest table, which is copied aside at intervals. A lookup
 * searches the changes by frame, starts from the last copy at or before that point and replays the
 * rest, so changes must be added in ascending frame order.
 */
#include "platform/avifile/palette_history.h"

#include <algorithm>

#include "platform/avifile/riff.h"

namespace platform::avifile {
namespace {

constexpr std::size_t kChangeHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 4;

}  // namespace

// latest_ is copied from keptTables_, so keptTables_ must stay declared before it.
PaletteHistory::PaletteHistory(std::span<const RGBQUAD> table)
    : keptTables_{std::vector<RGBQUAD>(table.begin(), table.end())}, latest_(keptTables_.front()) {}

void PaletteHistory::add(std::uint32_t frame, std::span<const std::byte> data) {
  if (data.size() < kChangeHeaderBytes) return;
  const Fields f(data);
  const std::uint32_t first = f.u8(0);
  const std::uint32_t counted = f.u8(1) != 0 ? f.u8(1) : 256;
  if (data.size() < kChangeHeaderBytes + counted * kEntryBytes) return;
  // Clips the change to the table: with 256 entries, first 250 and 20 counted, room is 6. Without
  // room the change is still recorded, with a count of 0.
  const std::uint32_t room = first < latest_.size() ? std::uint32_t(latest_.size()) - first : 0;
  const std::uint32_t count = std::min(counted, room);

  const Change change{frame, std::uint16_t(first), std::uint16_t(count), entries_.size()};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = kChangeHeaderBytes + i * kEntryBytes;
    // Entries of a change are red, green, blue and flags.
    entries_.push_back(RGBQUAD{
        .rgbBlue = f.u8(at + 2), .rgbGreen = f.u8(at + 1), .rgbRed = f.u8(at), .rgbReserved = 0});
  }
  changes_.push_back(change);
  apply(change, latest_);
  if (changes_.size() % kChangesPerKeptTable == 0) keptTables_.push_back(latest_);
}

void PaletteHistory::tableAt(std::uint32_t frame, std::span<RGBQUAD> table) const {
  // Stops at the first change after `frame`, so changes at `frame` itself apply. With 130 applied,
  // kept is 2 and only changes 128 and 129 are replayed.
  const auto after = std::upper_bound(changes_.begin(), changes_.end(), frame,
                                      [](std::uint32_t f, const Change& c) { return f < c.frame; });
  const std::size_t applied = std::size_t(after - changes_.begin());
  const std::size_t kept = applied / kChangesPerKeptTable;
  std::copy(keptTables_[kept].begin(), keptTables_[kept].end(), table.begin());
  for (std::size_t c = kept * kChangesPerKeptTable; c < applied; ++c) apply(changes_[c], table);
}

void PaletteHistory::apply(const Change& change, std::span<RGBQUAD> table) const {
  std::copy_n(entries_.begin() + std::ptrdiff_t(change.entriesAt), change.count,
              table.begin() + change.first);
}

}  // namespace platform::avifile
