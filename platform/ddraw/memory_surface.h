// An off-screen surface: pixels in memory, rows `pitch` bytes apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "platform/ddraw/pixel_kernels.h"
#include "platform/ddraw/surface.h"

namespace platform::ddraw {

// The largest surface, in bytes, that is ever allocated.
constexpr std::uint64_t kMaxSurfaceBytes = std::uint64_t(1) << 30;

class MemorySurface final : public Surface {
 public:
  // A surface of the given size, zero-filled; DDERR_INVALIDPARAMS for a
  // size of 0 or one negative when read as signed, DDERR_OUTOFMEMORY for one
  // that cannot be allocated.
  static HRESULT create(Format format, DWORD width, DWORD height, DWORD caps,
                        LPDIRECTDRAWSURFACE* surface);

  bool locked() const override { return locked_; }
  SourcePixels pixels() const { return SourcePixels{bytes_.get(), pitch_}; }
  // Changes whenever the pixels may have: at every blit into the surface,
  // lock and unlock. No two surfaces ever share a value, so an equal
  // revision means the same surface with the same pixels.
  std::uint64_t revision() const { return revision_; }

 private:
  MemorySurface(Format format, LONG width, LONG height, DWORD caps, std::ptrdiff_t pitch);

  DDSURFACEDESC describe() const override;
  HRESULT draw(const MemorySurface& source, const RECT& dst, const RECT& src) override;
  HRESULT lock(const RECT* rect, DDSURFACEDESC& desc) override;
  HRESULT unlock() override;

  struct FreeBytes {
    void operator()(BYTE* bytes) const { std::free(bytes); }
  };

  std::ptrdiff_t pitch_;
  // From calloc: a large surface is mapped zero pages, which take memory
  // only once they are written.
  std::unique_ptr<BYTE, FreeBytes> bytes_;
  std::atomic<bool> locked_{false};
  std::atomic<std::uint64_t> revision_;
  // The last blit into this surface: the same blit again, with neither
  // surface changed since, would write the same pixels, so it is skipped
  // (a player's unchanged picture, drawn in every idle pass).
  struct LastBlit {
    std::uint64_t source = 0;  // the source's revision
    std::uint64_t target = 0;  // this surface's revision right after it
    RECT dst{}, src{};
  } last_;
};

}  // namespace platform::ddraw
