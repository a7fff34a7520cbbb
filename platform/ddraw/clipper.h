// A clipper: the window whose visible drawing area limits the primary
// surface's blits.
#pragma once

#include "ddraw.h"
#include "platform/win32/ref_counted.h"

namespace platform::ddraw {

class Clipper final : public RefCounted<IDirectDrawClipper> {
 public:
  HRESULT SetHWnd(DWORD flags, HWND window) override;

  // Null until SetHWnd succeeds.
  HWND window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

}  // namespace platform::ddraw
