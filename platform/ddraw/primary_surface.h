// The primary surface: the virtual screen. It holds no pixels; a blit to it
// lands in the pixels of its clipper's window, where that window's drawing
// area lies on the screen, converted to what the screen shows.
#pragma once

#include <memory>

#include "platform/ddraw/surface.h"

namespace platform::ddraw {

// Whether a DirectDraw object's one primary surface exists; shared with
// that surface, which may outlive the object.
struct PrimarySlot {
  bool taken = false;
};

class PrimarySurface final : public Surface {
 public:
  PrimarySurface(Format display, LONG screenWidth, LONG screenHeight,
                 std::shared_ptr<PrimarySlot> slot);
  ~PrimarySurface() override;

 private:
  HRESULT draw(const MemorySurface& source, const RECT& dst, const RECT& src) override;
  HRESULT attach(Clipper* clipper) override;

  std::shared_ptr<PrimarySlot> slot_;
  Clipper* clipper_ = nullptr;  // holds a reference
};

}  // namespace platform::ddraw
