/*
 * Checks requests for surfaces and clippers and turns them into objects, reporting failed
 * allocations as result codes. DirectDrawCreate opens the display, matches its pixel format and
 * passes format and screen size to the new object, which uses them for the primary surface and
 * takes the format as the default for off-screen ones. A primary surface needs a successful
 * SetCooperativeLevel first and is refused while the slot it shares with this object is taken.
 */
#include "platform/ddraw/direct_draw.h"

#include <algorithm>
#include <new>

#include "platform/ddraw/blit_plan.h"
#include "platform/ddraw/clipper.h"
#include "platform/ddraw/memory_surface.h"
#include "platform/ddraw/operations.h"
#include "platform/gui/display.h"

namespace platform::ddraw {
namespace {

constexpr DWORD kKnownCaps =
    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE;

// Keeps the screen inside the range the blit mapping accepts; a negative size becomes 0.
LONG screenExtent(int pixels) { return std::clamp(LONG(pixels), LONG{0}, kMaxCoordinate); }

}  // namespace

DirectDraw::DirectDraw(Format display, LONG screenWidth, LONG screenHeight)
    : display_(display), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

HRESULT DirectDraw::CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) {
  // Cleared before the first possible return, so a caller who passed a pointer finds null after
  // every failure.
  if (clipper) *clipper = nullptr;
  if (auto fault = faults::due(operation::kCreateClipper)) return *fault;
  if (!clipper || flags != 0 || outer) return DDERR_INVALIDPARAMS;
  try {
    *clipper = new Clipper;
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                                  IUnknown* outer) {
  if (surface) *surface = nullptr;
  if (auto fault = faults::due(operation::kCreateSurface)) return *fault;
  if (!surface || !desc || desc->dwSize != sizeof(DDSURFACEDESC) || outer)
    return DDERR_INVALIDPARAMS;
  // Memory of the caller's is not taken over: every surface owns its pixels.
  if (desc->dwFlags & DDSD_LPSURFACE) return DDERR_UNSUPPORTED;
  // Without DDSD_CAPS the caps field is ignored; 0 then leads to a plain off-screen surface.
  const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
  if (caps & ~kKnownCaps) return DDERR_INVALIDCAPS;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // The primary cap must stand alone: even DDSCAPS_SYSTEMMEMORY beside it is refused.
    if (caps != DDSCAPS_PRIMARYSURFACE) return DDERR_INVALIDCAPS;
    return createPrimary(*desc, surface);
  }
  return createOffscreen(*desc, caps, surface);
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  if (auto fault = faults::due(operation::kSetCooperativeLevel)) return *fault;
  // DDSCL_NORMAL must be the whole value, not one bit among others. A refused call keeps the
  // window set earlier.
  if (flags != DDSCL_NORMAL || !window || !gui::drawingAreaOf(window)) return DDERR_INVALIDPARAMS;
  window_ = window;
  return DD_OK;
}

HRESULT DirectDraw::createPrimary(const DDSURFACEDESC& desc, LPDIRECTDRAWSURFACE* surface) {
  // The screen's size and format are the display's, never the caller's.
  if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
  if (!window_) return DDERR_NOCOOPERATIVELEVELSET;
  if (primary_->taken) return DDERR_PRIMARYSURFACEALREADYEXISTS;
  try {
    *surface = new PrimarySurface(display_, screenWidth_, screenHeight_, primary_);
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

HRESULT DirectDraw::createOffscreen(const DDSURFACEDESC& desc, DWORD caps,
                                    LPDIRECTDRAWSURFACE* surface) {
  if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
    return DDERR_INVALIDPARAMS;
  // The display's format is only the default. A format the caller gives replaces it even when
  // nothing matches, so an unknown one is refused rather than swapped for the display's.
  std::optional<Format> format = display_;
  if (desc.dwFlags & DDSD_PIXELFORMAT) format = formatOf(desc.ddpfPixelFormat);
  if (!format) return DDERR_INVALIDPIXELFORMAT;
  // Every surface lies in system memory, whatever else was asked for.
  const DWORD kind = (caps ? caps : DDSCAPS_OFFSCREENPLAIN) | DDSCAPS_SYSTEMMEMORY;
  // Caps of 0 arrive here as off-screen plain plus system memory; DDSCAPS_TEXTURE alone gains
  // system memory but not off-screen plain. The size is checked by create.
  return MemorySurface::create(*format, desc.dwWidth, desc.dwHeight, kind, surface);
}

}  // namespace platform::ddraw

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
  using namespace platform;
  if (directDraw) *directDraw = nullptr;
  if (auto fault = faults::due(ddraw::operation::kDirectDrawCreate)) return *fault;
  if (!directDraw || outer) return DDERR_INVALIDPARAMS;
  if (driver) return DDERR_INVALIDDIRECTDRAWGUID;
  // Must come before the format and screen size are read from the display below.
  if (!gui::openDisplay()) return DDERR_CURRENTLYNOTAVAIL;
  const std::optional<ddraw::Format> format = ddraw::formatOf(gui::displayFormat());
  if (!format) return DDERR_INVALIDMODE;
  try {
    *directDraw = new ddraw::DirectDraw(*format, ddraw::screenExtent(gui::screenWidth()),
                                        ddraw::screenExtent(gui::screenHeight()));
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}
