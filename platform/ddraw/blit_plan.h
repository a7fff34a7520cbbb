// Where a blit draws: the part of the destination rectangle that lies inside
// the target's clip and whose nearest-neighbour source pixels lie inside the
// source surface. Clipping never changes the scale: the mapping comes from
// the rectangles as given, and only whole visible pixels are kept.
#pragma once

#include <cstdint>

#include "win32.h"

namespace platform::ddraw {

// Coordinates beyond this are refused, which keeps every product of the
// mapping inside 64 bits.
constexpr LONG kMaxCoordinate = 1 << 24;

// Non-empty, not inverted, and within the coordinate limit.
bool isUsable(const RECT& rect);

RECT intersect(const RECT& a, const RECT& b);

inline bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One axis: destination coordinate d, in [dstBegin, dstEnd), shows source
// coordinate sourceOf(d), the source pixel under the centre of d.
struct AxisPlan {
  LONG dstBegin = 0;
  LONG dstEnd = 0;
  LONG dstOrigin = 0;
  LONG srcOrigin = 0;
  std::int64_t dstSpan = 1;
  std::int64_t srcSpan = 1;

  LONG sourceOf(LONG d) const {
    return LONG(srcOrigin + (2 * std::int64_t(d - dstOrigin) + 1) * srcSpan / (2 * dstSpan));
  }
  LONG visible() const { return dstEnd - dstBegin; }
  bool scaled() const { return dstSpan != srcSpan; }
};

// sourceOf(d) for d = first, first + 1, ... by exact steps, without a
// division per step.
class SourceWalk {
 public:
  SourceWalk(const AxisPlan& axis, LONG first);
  LONG source() const { return source_; }
  void next() {
    source_ += LONG(stepWhole_);
    remainder_ += stepRemainder_;
    if (remainder_ >= divisor_) {
      remainder_ -= divisor_;
      ++source_;
    }
  }

 private:
  LONG source_;
  std::int64_t remainder_, divisor_, stepWhole_, stepRemainder_;
};

struct BltPlan {
  AxisPlan x;
  AxisPlan y;
  bool empty() const { return x.visible() <= 0 || y.visible() <= 0; }
  bool scaled() const { return x.scaled() || y.scaled(); }
};

// dst and src must be usable; dstClip and srcBounds are where the target and
// the source hold pixels.
BltPlan planBlt(const RECT& dst, const RECT& src, const RECT& dstClip, const RECT& srcBounds);

}  // namespace platform::ddraw
