#include "platform/ddraw/blit_plan.h"

#include <algorithm>

namespace platform::ddraw {
namespace {

// Rounds towards positive infinity; the divisor is positive.
std::int64_t ceilDiv(std::int64_t numerator, std::int64_t divisor) {
  return numerator / divisor + (numerator % divisor > 0 ? 1 : 0);
}

bool inRange(LONG value) { return value >= -kMaxCoordinate && value <= kMaxCoordinate; }

// Destination pixel k (counted from dstLeft) shows source pixel
// j(k) = floor((2k + 1) * srcSpan / (2 * dstSpan)) (counted from srcLeft).
// j(k) >= j0 exactly when k >= ceil((2 j0 dstSpan - srcSpan) / (2 srcSpan)),
// and j(k) < j1 exactly when k < ceil((2 j1 dstSpan - srcSpan) / (2 srcSpan)).
AxisPlan planAxis(LONG dstLeft, LONG dstRight, LONG srcLeft, LONG srcRight, LONG clipLeft,
                  LONG clipRight, LONG srcFirst, LONG srcEnd) {
  AxisPlan axis;
  axis.dstOrigin = dstLeft;
  axis.srcOrigin = srcLeft;
  axis.dstSpan = std::int64_t(dstRight) - dstLeft;
  axis.srcSpan = std::int64_t(srcRight) - srcLeft;
  const std::int64_t j0 = std::int64_t(srcFirst) - srcLeft;
  const std::int64_t j1 = std::int64_t(srcEnd) - srcLeft;
  const std::int64_t twiceSrc = 2 * axis.srcSpan;
  std::int64_t first = ceilDiv(2 * j0 * axis.dstSpan - axis.srcSpan, twiceSrc);
  std::int64_t end = ceilDiv(2 * j1 * axis.dstSpan - axis.srcSpan, twiceSrc);
  first = std::clamp(std::max(first, std::int64_t(clipLeft) - dstLeft), std::int64_t{0},
                     axis.dstSpan);
  end = std::min({end, axis.dstSpan, std::int64_t(clipRight) - dstLeft});
  axis.dstBegin = LONG(dstLeft + first);
  axis.dstEnd = LONG(dstLeft + std::max(first, end));
  return axis;
}

}  // namespace

// sourceOf(d) = srcOrigin + floor(numerator / divisor), numerator =
// (2 (d - dstOrigin) + 1) srcSpan, which grows by 2 srcSpan per step.
SourceWalk::SourceWalk(const AxisPlan& axis, LONG first) : divisor_(2 * axis.dstSpan) {
  const std::int64_t numerator = (2 * std::int64_t(first - axis.dstOrigin) + 1) * axis.srcSpan;
  source_ = LONG(axis.srcOrigin + numerator / divisor_);
  remainder_ = numerator % divisor_;
  stepWhole_ = 2 * axis.srcSpan / divisor_;
  stepRemainder_ = 2 * axis.srcSpan % divisor_;
}

bool isUsable(const RECT& rect) {
  return rect.left < rect.right && rect.top < rect.bottom && inRange(rect.left) &&
         inRange(rect.right) && inRange(rect.top) && inRange(rect.bottom);
}

RECT intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

BltPlan planBlt(const RECT& dst, const RECT& src, const RECT& dstClip, const RECT& srcBounds) {
  return BltPlan{
      planAxis(dst.left, dst.right, src.left, src.right, dstClip.left, dstClip.right,
               srcBounds.left, srcBounds.right),
      planAxis(dst.top, dst.bottom, src.top, src.bottom, dstClip.top, dstClip.bottom,
               srcBounds.top, srcBounds.bottom),
  };
}

}  // namespace platform::ddraw
