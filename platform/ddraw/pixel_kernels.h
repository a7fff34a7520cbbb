// The loops that move pixels for a planned blit: same-format copies between
// surfaces, and the primary surface's scan-out, which converts to the
// 0x00RRGGBB words a window shows. Neither allocates: a stretch works in
// tables that the target surface made when it was created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ddraw/blit_plan.h"
#include "platform/ddraw/pixel_format.h"
#include "platform/ddraw/row_shuffle.h"

namespace platform::ddraw {

// Room for a stretch into a target `width` pixels wide.
struct StretchScratch {
  StretchScratch(LONG width, int bytesPerPixel);
  std::vector<std::uint32_t> columns;  // one per target column
  std::vector<ShuffleBlock> blocks;    // one per 16 bytes of a target row
};

struct SourcePixels {
  const BYTE* bytes;  // pixel (0, 0)
  std::ptrdiff_t pitch;
};

struct TargetPixels {
  BYTE* bytes;
  std::ptrdiff_t pitch;
  POINT origin;  // the plan's coordinates of bytes[0]
};

// The scratch is the target's. `sameBuffer`: source and target are one
// surface, whose overlapping unscaled copies must come out as if read
// before written. The source is readable kShuffleSlack bytes past its end.
void copyPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                StretchScratch& scratch, bool sameBuffer);

// The target holds one 0x00RRGGBB word per pixel. The result is the part
// of the target that changed, in the plan's coordinates, empty when none
// did (for an unscaled blit, widened to whole blocks of 64 columns). A
// stretch converts through `row`, at least as wide as the plan's visible
// part, and writes only where the target changes.
RECT scanOutPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                   StretchScratch& scratch, std::span<std::uint32_t> row);

// What a palettised pixel shows: its index read as 3 bits of red, 3 of
// green and 2 of blue, from the top.
std::uint32_t paletteColour(BYTE index);

}  // namespace platform::ddraw
