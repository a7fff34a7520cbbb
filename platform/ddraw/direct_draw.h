// The DirectDraw object: the display's format and screen, the window it
// works with, and the surfaces and clippers it makes.
#pragma once

#include <memory>

#include "ddraw.h"
#include "platform/ddraw/pixel_format.h"
#include "platform/ddraw/primary_surface.h"
#include "platform/win32/ref_counted.h"

namespace platform::ddraw {

class DirectDraw final : public RefCounted<IDirectDraw> {
 public:
  DirectDraw(Format display, LONG screenWidth, LONG screenHeight);

  HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override;
  HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                        IUnknown* outer) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;

 private:
  HRESULT createPrimary(const DDSURFACEDESC& desc, LPDIRECTDRAWSURFACE* surface);
  HRESULT createOffscreen(const DDSURFACEDESC& desc, DWORD caps, LPDIRECTDRAWSURFACE* surface);

  Format display_;
  LONG screenWidth_;
  LONG screenHeight_;
  HWND window_ = nullptr;  // set by SetCooperativeLevel
  std::shared_ptr<PrimarySlot> primary_ = std::make_shared<PrimarySlot>();
};

}  // namespace platform::ddraw
