/*
 * Puts each public surface call through the same order of steps: an injected fault that is due is
 * returned first, then the arguments are checked, then a virtual hook does the work. Blt and
 * BltFast meet in resolve, which finds the memory surface behind the interface pointer, and then
 * in blit, which establishes what draw may rely on. The lock, unlock and attach hooks refuse by
 * default, so a kind of surface overrides those it supports.
 */
#include "platform/ddraw/surface.h"

#include <typeinfo>

#include "platform/ddraw/blit_plan.h"
#include "platform/ddraw/clipper.h"
#include "platform/ddraw/memory_surface.h"
#include "platform/ddraw/operations.h"

namespace platform::ddraw {
namespace {

bool validDescription(const DDSURFACEDESC* desc) {
  return desc && desc->dwSize == sizeof(DDSURFACEDESC);
}

bool validPoint(LONG x, LONG y) {
  return x >= -kMaxCoordinate && x <= kMaxCoordinate && y >= -kMaxCoordinate &&
         y <= kMaxCoordinate;
}

}  // namespace

// The scratch is sized once, from this surface's format: a stretch width of 100 at 2 bytes per
// pixel gives 100 columns and 200 / 16 = 12 shuffle blocks.
Surface::Surface(Format format, LONG width, LONG height, DWORD caps, LONG stretchWidth)
    : format_(format),
      width_(width),
      height_(height),
      caps_(caps),
      scratch_(stretchWidth, bytesPerPixel(format)) {}

HRESULT Surface::Blt(LPRECT dst, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags,
                     LPDDBLTFX) {
  if (auto fault = faults::due(operation::kBlt)) return *fault;
  // With every flag but the wait refused, the effects argument is never read.
  if (flags & ~DDBLT_WAIT) return DDERR_UNSUPPORTED;
  const MemorySurface* from = nullptr;
  if (HRESULT result = resolve(source, from); result != DD_OK) return result;
  return blit(*from, dst ? *dst : bounds(), src ? *src : from->bounds());
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT src,
                         DWORD flags) {
  if (auto fault = faults::due(operation::kBltFast)) return *fault;
  if (flags & ~DDBLTFAST_WAIT) return DDERR_UNSUPPORTED;
  const MemorySurface* from = nullptr;
  if (HRESULT result = resolve(source, from); result != DD_OK) return result;
  const RECT part = src ? *src : from->bounds();
  // The point is read as signed, so that a negative one clips at the left or top.
  const LONG left = LONG(x), top = LONG(y);
  // Both checks come before the sums below, which need an ordered rectangle and a bounded corner.
  if (!isUsable(part) || !validPoint(left, top)) return DDERR_INVALIDRECT;
  // The size is the source part's, so BltFast never stretches: x = 0xFFFFFFF6 reads as -10, and a
  // part 100 wide lands on columns -10 to 90.
  const RECT dst{left, top, left + (part.right - part.left), top + (part.bottom - part.top)};
  return blit(*from, dst, part);
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC desc) {
  if (auto fault = faults::due(operation::kGetSurfaceDesc)) return *fault;
  // The whole structure is overwritten below, so its declared size must match first.
  if (!validDescription(desc)) return DDERR_INVALIDPARAMS;
  *desc = describe();
  return DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, LPVOID) {
  if (auto fault = faults::due(operation::kLock)) return *fault;
  if (!validDescription(desc)) return DDERR_INVALIDPARAMS;
  if (rect && !isUsable(*rect)) return DDERR_INVALIDRECT;
  return lock(rect, *desc);
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
  if (auto fault = faults::due(operation::kSetClipper)) return *fault;
  // A null clipper stays null and is passed on to attach; only a non-null object of another class
  // is refused.
  Clipper* ours = dynamic_cast<Clipper*>(clipper);
  if (clipper && !ours) return DDERR_INVALIDOBJECT;
  return attach(ours);
}

HRESULT Surface::Unlock(LPVOID) {
  if (auto fault = faults::due(operation::kUnlock)) return *fault;
  return unlock();
}

DDSURFACEDESC Surface::describe() const {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(DDSURFACEDESC);
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.dwWidth = DWORD(width_);
  desc.dwHeight = DWORD(height_);
  desc.ddpfPixelFormat = ddraw::describe(format_);
  desc.ddsCaps.dwCaps = caps_;
  return desc;
}

HRESULT Surface::lock(const RECT*, DDSURFACEDESC&) { return DDERR_UNSUPPORTED; }
HRESULT Surface::unlock() { return DDERR_NOTLOCKED; }
HRESULT Surface::attach(Clipper*) { return DDERR_UNSUPPORTED; }

HRESULT Surface::resolve(LPDIRECTDRAWSURFACE source, const MemorySurface*& readable) const {
  if (!source) return DDERR_INVALIDPARAMS;
  // Only memory surfaces are read. Every blit asks: a comparison of exact
  // types answers, and a search through the bases is left to refusals.
  if (typeid(*source) == typeid(MemorySurface)) {
    readable = static_cast<const MemorySurface*>(source);
    return DD_OK;
  }
  // A surface of ours that can't be read, such as the primary, is unsupported; a foreign object is
  // invalid.
  return dynamic_cast<const Surface*>(source) ? DDERR_UNSUPPORTED : DDERR_INVALIDOBJECT;
}

HRESULT Surface::blit(const MemorySurface& source, const RECT& dst, const RECT& src) {
  if (!isUsable(dst) || !isUsable(src)) return DDERR_INVALIDRECT;
  if (source.format() != format_) return DDERR_INVALIDPIXELFORMAT;
  if (locked() || source.locked()) return DDERR_SURFACEBUSY;
  return draw(source, dst, src);
}

}  // namespace platform::ddraw
