/*
 * Ties a clipper to one window with a drawing area; a call that fails leaves the previous window
 * in place.
 */
#include "platform/ddraw/clipper.h"

#include "platform/ddraw/operations.h"
#include "platform/gui/display.h"

namespace platform::ddraw {

HRESULT Clipper::SetHWnd(DWORD flags, HWND window) {
  if (auto fault = faults::due(operation::kSetHWnd)) return *fault;
  if (flags != 0 || !window || !gui::drawingAreaOf(window)) return DDERR_INVALIDPARAMS;
  window_ = window;
  return DD_OK;
}

}  // namespace platform::ddraw
