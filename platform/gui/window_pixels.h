// The pixels of a window's drawing area and the memory they live in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::gui {

// Memory that holds a window's pixels: the core's own, or memory that the
// driver shows as it lies (shared with the display server), so that what
// the scan-out writes reaches the screen with no copy of ours on the way.
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  virtual std::span<std::uint32_t> words() = 0;
  // Returns once the display has read what it was last asked to show from
  // the words: they may change then.
  virtual void awaitRead() = 0;
};

// The pixels a window's drawing area shows, in what the screen shows:
// one 0x00RRGGBB word per pixel, rows top-down, `width` words per row.
// Whoever changes the words calls prepareToChange() first, and raises
// `revision` after, so that the primary surface knows when they still
// hold what it last put there.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::span<std::uint32_t> xrgb;  // in `memory`
  std::shared_ptr<PixelMemory> memory;
  std::uint64_t revision = 0;
  void prepareToChange() const {
    if (memory) memory->awaitRead();
  }
};

// Pixels no one else reads.
class OwnPixelMemory final : public PixelMemory {
 public:
  explicit OwnPixelMemory(std::size_t words) : words_(words) {}
  std::span<std::uint32_t> words() override { return words_; }
  void awaitRead() override {}

 private:
  std::vector<std::uint32_t> words_;
};

// Black pixels of that size, in `memory` (at least width * height words)
// or, when it is null, in memory of their own.
inline WindowPixels blackPixels(int width, int height, std::shared_ptr<PixelMemory> memory) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::size_t count = std::size_t(width) * std::size_t(height);
  if (!memory) memory = std::make_shared<OwnPixelMemory>(count);
  const std::span<std::uint32_t> xrgb = memory->words().first(count);
  std::fill(xrgb.begin(), xrgb.end(), 0);
  return WindowPixels{width, height, xrgb, std::move(memory)};
}

}  // namespace platform::gui
