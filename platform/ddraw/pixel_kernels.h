// The loops that move pixels for a planned blit: same-format copies between
// surfaces, and the primary surface's scan-out, which converts to the
// 0x00RRGGBB words a window shows. Neither allocates: a stretch takes its
// column table from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ddraw/blit_plan.h"
#include "platform/ddraw/pixel_format.h"

namespace platform::ddraw {

struct SourcePixels {
  const BYTE* bytes;  // pixel (0, 0)
  std::ptrdiff_t pitch;
};

struct TargetPixels {
  BYTE* bytes;
  std::ptrdiff_t pitch;
  POINT origin;  // the plan's coordinates of bytes[0]
};

// `columns` holds at least plan.x.visible() entries. `sameBuffer`: source
// and target are one surface, whose overlapping unscaled copies must come
// out as if read before written.
void copyPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                std::span<std::uint32_t> columns, bool sameBuffer);

// The target holds one 0x00RRGGBB word per pixel.
void scanOutPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                   std::span<std::uint32_t> columns);

// What a palettised pixel shows: its index read as 3 bits of red, 3 of
// green and 2 of blue, from the top.
std::uint32_t paletteColour(BYTE index);

}  // namespace platform::ddraw
