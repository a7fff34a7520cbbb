/*
 * Works out, from the source offset of each target pixel, which byte of a 32-byte source window
 * feeds each byte of a 16-byte target block, then replays those masks on a row. planShuffles must
 * have returned true for the blocks before shuffleRow gets them: it fills them, and it is where
 * the processor is asked for SSSE3.
 */
#include "platform/ddraw/row_shuffle.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define AVISHOW_DDRAW_SHUFFLES 1
#endif

namespace platform::ddraw {
namespace {

bool shufflesAvailable() {
#ifdef AVISHOW_DDRAW_SHUFFLES
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
#else
  return false;
#endif
}

}  // namespace

bool planShuffles(std::span<const std::uint32_t> columns, int bytesPerPixel,
                  std::span<ShuffleBlock> blocks) {
  if (!shufflesAvailable()) return false;
  const std::size_t count = columns.size() * std::size_t(bytesPerPixel) / 16;
  if (count > blocks.size()) return false;
  std::size_t j = 0;  // the target row's byte
  for (std::uint32_t column : columns) {
    for (int c = 0; c < bytesPerPixel; ++c, ++j) {
      if (j == 16 * count) return true;  // the rest is the caller's
      ShuffleBlock& block = blocks[j / 16];
      const std::size_t k = j % 16;
      if (k == 0) block.start = column + c;
      // Columns never go backwards, so a block's first byte is its lowest.
      const std::uint32_t at = column + c - block.start;
      // At 2 bytes per pixel, halving puts a block's last pixel at bytes 28 and 29, which fit; a
      // shrink to a third puts it at 42, and the plan is refused.
      if (at >= 32) return false;
      block.low[k] = at < 16 ? std::uint8_t(at) : 0x80;
      block.high[k] = at >= 16 ? std::uint8_t(at - 16) : 0x80;
    }
  }
  return true;
}

#ifdef AVISHOW_DDRAW_SHUFFLES
__attribute__((target("ssse3"))) void shuffleRow(BYTE* to, const BYTE* from,
                                                 std::span<const ShuffleBlock> blocks) {
  for (const ShuffleBlock& block : blocks) {
    const BYTE* window = from + block.start;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16));
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(block.low));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(block.high));
    // A mask byte of 0x80 shuffles in a zero, so the or keeps the one half that holds the byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_shuffle_epi8(first, low), _mm_shuffle_epi8(second, high)));
    to += 16;
  }
}
#else
void shuffleRow(BYTE*, const BYTE*, std::span<const ShuffleBlock>) {}  // never planned
#endif

}  // namespace platform::ddraw
