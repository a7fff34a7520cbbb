// Stretching a row by byte shuffles, where the processor has them: each
// 16-byte block of the target row gathers its bytes from a 32-byte window
// of the source row, two shuffles and an or. About four times faster than
// copying pixel by pixel; the masks are worked out once per blit.
#pragma once

#include <cstdint>
#include <span>

#include "win32.h"

namespace platform::ddraw {

struct alignas(16) ShuffleBlock {
  std::uint8_t low[16];   // which of the window's first 16 bytes, or 0x80 for none
  std::uint8_t high[16];  // which of its last 16 bytes, or 0x80
  std::uint32_t start;    // the window's first byte within the source row
};

// A source is read up to this many bytes past the end of its last row's
// pixels, so surfaces allocate that much more.
constexpr std::size_t kShuffleSlack = 32;
// Rows longer than this stretch pixel by pixel, which bounds the masks'
// memory per surface.
constexpr std::size_t kMaxShuffledRowBytes = 16384;

// Fills one block per whole 16 bytes of a target row whose pixel i comes
// from source byte `columns[i]`. False when the processor has no byte
// shuffles or a block's bytes lie too far apart (a steep shrink).
bool planShuffles(std::span<const std::uint32_t> columns, int bytesPerPixel,
                  std::span<ShuffleBlock> blocks);

// Writes 16 bytes per block to `to`.
void shuffleRow(BYTE* to, const BYTE* from, std::span<const ShuffleBlock> blocks);

}  // namespace platform::ddraw
