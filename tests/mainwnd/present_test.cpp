// Presentation: the back surface into the window, then the player's
// picture into the back surface, for the next pass.
#include <cstring>

#include "DDApp.h"
#include "window_fixture.h"

using namespace mainwnd_test;

namespace {

std::uint32_t patternAt(int x, int y) { return std::uint32_t(x * 0x0101 + y * 0x010000) & 0xFFFFFF; }

// Writes `pixel(x, y)` into every pixel of a 32-bit surface.
template <typename Pixel>
void fill(IDirectDrawSurface* surface, Pixel pixel) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(surface->Lock(NULL, &desc, DDLOCK_WAIT, NULL), DD_OK);
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch);
    for (DWORD x = 0; x < desc.dwWidth; ++x) row[x] = pixel(int(x), int(y));
  }
  ASSERT_EQ(surface->Unlock(NULL), DD_OK);
}

class PresentTest : public WindowTest {
 protected:
  PresentTest() { EXPECT_TRUE(app_.InitInstance()); }
  ~PresentTest() override {
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
  }
  CDDApp app_;
};

}  // namespace

TEST_F(PresentTest, TheBackSurfaceLandsOnTheDrawingAreaPixelForPixel) {
  fill(frame().m_pBackSurface, patternAt);
  frame().Present();
  const auto& shown = window().pixels();
  ASSERT_EQ(shown.width, 512);
  ASSERT_EQ(shown.height, 384 - window().menuBarHeight());
  for (int y = 0; y < shown.height; y += 7) {
    for (int x = 0; x < shown.width; x += 5) {
      ASSERT_EQ(window().pixel(x, y), patternAt(x, y)) << "at " << x << ", " << y;
    }
  }
  EXPECT_EQ(window().pixel(511, shown.height - 1), patternAt(511, shown.height - 1))
      << "the bottom-right pixel shown; the back surface's last rows lie outside";
}

TEST_F(PresentTest, AMovedWindowShowsTheBackSurfaceAtItsNewPlace) {
  fill(frame().m_pBackSurface, patternAt);
  window().moveTo(100, 50);
  WindowTest::gui_->iterate(false);  // the window manager's move arrives
  frame().Present();
  EXPECT_EQ(window().pixel(0, 0), patternAt(0, 0));
  EXPECT_EQ(window().pixel(300, 200), patternAt(300, 200));
}
