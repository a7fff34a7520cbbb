// What every surface does alike: the checks of the surface calls, the
// description, and the resolution of a blit's rectangles. What differs, the
// drawing into it and its memory, the kinds of surface supply.
#pragma once

#include "ddraw.h"
#include "platform/ddraw/pixel_format.h"
#include "platform/ddraw/pixel_kernels.h"
#include "platform/win32/ref_counted.h"

namespace platform::ddraw {

class Clipper;
class MemorySurface;

class Surface : public RefCounted<IDirectDrawSurface> {
 public:
  HRESULT Blt(LPRECT dst, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags,
              LPDDBLTFX effects) final;
  HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT src, DWORD flags) final;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC desc) final;
  HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, LPVOID event) final;
  HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) final;
  HRESULT Unlock(LPVOID surfaceData) final;

  Format format() const { return format_; }
  RECT bounds() const { return RECT{0, 0, width_, height_}; }
  virtual bool locked() const { return false; }

 protected:
  // `stretchWidth`: the widest stretch that can land in this surface.
  Surface(Format format, LONG width, LONG height, DWORD caps, LONG stretchWidth);

  // The description without a lock's fields.
  virtual DDSURFACEDESC describe() const;
  // The rectangles are usable, the formats equal, neither surface locked.
  virtual HRESULT draw(const MemorySurface& source, const RECT& dst, const RECT& src) = 0;
  // rect is null or usable.
  virtual HRESULT lock(const RECT* rect, DDSURFACEDESC& desc);
  virtual HRESULT unlock();
  virtual HRESULT attach(Clipper* clipper);

  StretchScratch& scratch() { return scratch_; }

 private:
  HRESULT resolve(LPDIRECTDRAWSURFACE source, const MemorySurface*& readable) const;
  HRESULT blit(const MemorySurface& source, const RECT& dst, const RECT& src);

  Format format_;
  LONG width_;
  LONG height_;
  DWORD caps_;
  StretchScratch scratch_;
};

}  // namespace platform::ddraw
