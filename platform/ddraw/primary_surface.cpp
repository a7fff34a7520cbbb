#include "platform/ddraw/primary_surface.h"

#include <algorithm>

#include "platform/ddraw/blit_plan.h"
#include "platform/ddraw/clipper.h"
#include "platform/ddraw/memory_surface.h"
#include "platform/gui/display.h"

namespace platform::ddraw {
namespace {

// Where on the screen a window's pixels reach, placed at the drawing area's
// corner; they may cover less than the area while the window changes size.
RECT heldPart(const gui::WindowPixels& pixels, const RECT& area) {
  const std::int64_t width = std::max(pixels.width, 0);
  const std::int64_t rows =
      width ? std::min<std::int64_t>(std::max(pixels.height, 0), pixels.xrgb.size() / width) : 0;
  auto limit = [](std::int64_t v) { return LONG(std::clamp<std::int64_t>(v, -kMaxCoordinate, kMaxCoordinate)); };
  return RECT{area.left, area.top, limit(area.left + width), limit(area.top + rows)};
}

}  // namespace

bool PrimarySurface::Drawn::matches(const Drawn& other) const {
  return window == other.window && source == other.source && pixels == other.pixels &&
         sameRect(dst, other.dst) && sameRect(src, other.src) && sameRect(where, other.where);
}

PrimarySurface::PrimarySurface(Format display, LONG screenWidth, LONG screenHeight,
                               std::shared_ptr<PrimarySlot> slot)
    : Surface(display, screenWidth, screenHeight, DDSCAPS_PRIMARYSURFACE, screenWidth),
      slot_(std::move(slot)),
      row_(std::size_t(std::max<LONG>(screenWidth, 0))) {
  slot_->taken = true;
}

PrimarySurface::~PrimarySurface() {
  if (clipper_) clipper_->Release();
  slot_->taken = false;
}

HRESULT PrimarySurface::attach(Clipper* clipper) {
  if (clipper) clipper->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = clipper;
  return DD_OK;
}

HRESULT PrimarySurface::draw(const MemorySurface& source, const RECT& dst, const RECT& src) {
  // Outside our windows the virtual screen shows nothing of ours.
  if (!clipper_) return DD_OK;
  if (!clipper_->window()) return DDERR_NOCLIPLIST;
  gui::DrawingArea* area = gui::drawingAreaOf(clipper_->window());
  if (!area) return DD_OK;
  gui::WindowPixels& shown = area->pixels();
  const RECT where = area->screenRect();
  Drawn now{clipper_->window(), source.revision(), shown.revision, dst, src, where};
  if (now.matches(drawn_)) return DD_OK;
  const RECT clip = intersect(intersect(where, heldPart(shown, where)), bounds());
  const BltPlan plan = planBlt(dst, src, clip, source.bounds());
  const TargetPixels target{reinterpret_cast<BYTE*>(shown.xrgb.data()),
                            std::ptrdiff_t(shown.width) * 4, POINT{where.left, where.top}};
  shown.prepareToChange();
  const RECT changed = scanOutPixels(format(), plan, source.pixels(), target, scratch(), row_);
  if (isUsable(changed)) {
    now.pixels = ++shown.revision;
    // The whole area, not the changed part alone: the first pass after a
    // dialog closed over the window must also repaint what it covered,
    // whose expose GTK may not have handled yet.
    if (area->visible()) area->invalidate();
  }
  drawn_ = now;
  return DD_OK;
}

}  // namespace platform::ddraw
