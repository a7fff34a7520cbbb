// The primary surface: the virtual screen. It holds no pixels; a blit to it
// lands in the pixels of its clipper's window, where that window's drawing
// area lies on the screen, converted to what the screen shows. A blit costs
// the display nothing when it would not change what can be seen: the same
// unchanged source into the same place again, pixels equal to those the
// window shows, or a window out of sight (which repaints itself from its
// pixels when it comes back).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

  // What the last blit drew, for knowing that the next one is the same.
  struct Drawn {
    HWND window = nullptr;
    std::uint64_t source = 0;  // the source's revision
    std::uint64_t pixels = 0;  // the window pixels' revision after the blit
    RECT dst{}, src{}, where{};
    bool matches(const Drawn& other) const;
  };

  std::shared_ptr<PrimarySlot> slot_;
  Clipper* clipper_ = nullptr;  // holds a reference
  Drawn drawn_;
  std::vector<std::uint32_t> row_;  // one converted row, as wide as the screen
};

}  // namespace platform::ddraw
