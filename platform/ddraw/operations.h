// The names under which tests inject faults into DirectDraw's operations.
// Kept as strings made once, so that checking for a fault in a blit
// allocates nothing.
#pragma once

#include <string>

#include "platform/win32/fault_injection.h"

namespace platform::ddraw::operation {

inline const std::string kDirectDrawCreate = "DirectDrawCreate";
inline const std::string kSetCooperativeLevel = "IDirectDraw::SetCooperativeLevel";
inline const std::string kCreateSurface = "IDirectDraw::CreateSurface";
inline const std::string kCreateClipper = "IDirectDraw::CreateClipper";
inline const std::string kSetHWnd = "IDirectDrawClipper::SetHWnd";
inline const std::string kBlt = "IDirectDrawSurface::Blt";
inline const std::string kBltFast = "IDirectDrawSurface::BltFast";
inline const std::string kGetSurfaceDesc = "IDirectDrawSurface::GetSurfaceDesc";
inline const std::string kLock = "IDirectDrawSurface::Lock";
inline const std::string kSetClipper = "IDirectDrawSurface::SetClipper";
inline const std::string kUnlock = "IDirectDrawSurface::Unlock";

}  // namespace platform::ddraw::operation
