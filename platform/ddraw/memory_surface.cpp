/*
 * Keeps an off-screen surface's pixels in one zero-filled block, with a flag for the lock and a
 * revision for their contents. A blit is planned, copied and then recorded, so that draw can
 * recognise an identical one and return early. That depends on draw, lock and unlock each taking a
 * new revision from a counter shared by all surfaces.
 */
#include "platform/ddraw/memory_surface.h"

#include <atomic>
#include <new>

#include "platform/ddraw/blit_plan.h"

namespace platform::ddraw {
namespace {

// Throws instead of returning null, so that create can report DDERR_OUTOFMEMORY from its one
// catch.
BYTE* zeroFilled(std::size_t size) {
  auto* bytes = static_cast<BYTE*>(std::calloc(size, 1));
  if (bytes == nullptr) throw std::bad_alloc();
  return bytes;
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Rectangles that merely touch do not overlap: columns 0 to 10 and 10 to 20 intersect in 10 to 10,
// which isUsable rejects as empty.
bool overlap(const RECT& a, const RECT& b) { return isUsable(intersect(a, b)); }

// The first value is 1, so the zeros in a fresh LastBlit match no surface. Relaxed order is enough
// because only uniqueness counts.
std::uint64_t newRevision() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

HRESULT MemorySurface::create(Format format, DWORD width, DWORD height, DWORD caps,
                              LPDIRECTDRAWSURFACE* surface) {
  if (width == 0 || height == 0 || LONG(width) < 0 || LONG(height) < 0)
    return DDERR_INVALIDPARAMS;
  if (width > DWORD(kMaxCoordinate) || height > DWORD(kMaxCoordinate)) return DDERR_OUTOFMEMORY;
  // Rows start on four-byte boundaries, as the platform's surfaces and bitmaps do.
  const std::uint64_t pitch = (std::uint64_t(width) * bytesPerPixel(format) + 3) / 4 * 4;
  // Three Rgb888 pixels take 9 bytes and get a pitch of 12. The product cannot overflow, since the
  // limit above keeps it within 2^50.
  if (pitch * height > kMaxSurfaceBytes) return DDERR_OUTOFMEMORY;
  try {
    *surface = new MemorySurface(format, LONG(width), LONG(height), caps, std::ptrdiff_t(pitch));
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

MemorySurface::MemorySurface(Format format, LONG width, LONG height, DWORD caps,
                             std::ptrdiff_t pitch)
    : Surface(format, width, height, caps, width),
      pitch_(pitch),
      bytes_(zeroFilled(std::size_t(pitch) * std::size_t(height) + kShuffleSlack)),
      revision_(newRevision()) {}

DDSURFACEDESC MemorySurface::describe() const {
  DDSURFACEDESC desc = Surface::describe();
  desc.dwFlags |= DDSD_PITCH;
  desc.lPitch = LONG(pitch_);
  return desc;
}

HRESULT MemorySurface::draw(const MemorySurface& source, const RECT& dst, const RECT& src) {
  const bool self = &source == this;
  if (!self && last_.source == source.revision() && last_.target == revision_ &&
      sameRect(last_.dst, dst) && sameRect(last_.src, src))
    return DD_OK;
  const BltPlan plan = planBlt(dst, src, bounds(), source.bounds());
  // A stretch reads pixels that it has already written over.
  if (self && plan.scaled() && overlap(dst, src)) return DDERR_UNSUPPORTED;
  copyPixels(format(), plan, source.pixels(), TargetPixels{bytes_.get(), pitch_, POINT{0, 0}},
             scratch(), self);
  // Renewed before it is recorded: last_.target must hold the value after this blit, or a repeat
  // would never match.
  revision_ = newRevision();
  last_ = LastBlit{source.revision(), revision_, dst, src};
  return DD_OK;
}

HRESULT MemorySurface::lock(const RECT* rect, DDSURFACEDESC& desc) {
  const RECT part = rect ? *rect : bounds();
  if (!inside(part, bounds())) return DDERR_INVALIDRECT;
  // Tests and sets in one step, so only one of two racing callers gets the lock. A bad rectangle
  // has already returned and leaves the surface unlocked.
  if (locked_.exchange(true)) return DDERR_SURFACEBUSY;
  revision_ = newRevision();
  desc = describe();
  desc.dwFlags |= DDSD_LPSURFACE;
  // With Rgb565 and a pitch of 200, a part at left 10, top 2 starts at byte 2 * 200 + 10 * 2 =
  // 420.
  desc.lpSurface = bytes_.get() + part.top * pitch_ + part.left * bytesPerPixel(format());
  return DD_OK;
}

HRESULT MemorySurface::unlock() {
  if (!locked_.exchange(false)) return DDERR_NOTLOCKED;
  // Writes through the locked pointer go unnoticed, so the pixels count as changed.
  revision_ = newRevision();
  return DD_OK;
}

}  // namespace platform::ddraw
