// Presentation: the back surface into the window, then the player's
// picture into the back surface, for the next pass.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DDApp.h"
#include "clip_files.h"
#include "tests/support/temp_dir.h"
#include "window_fixture.h"

using namespace mainwnd_test;

namespace {

// Puts x into the two low bytes and y into the third, so a shift along either axis changes the
// value: (5, 7) gives 0x070505. The mask keeps the top byte zero.
std::uint32_t patternAt(int x, int y) { return std::uint32_t(x * 0x0101 + y * 0x010000) & 0xFFFFFF; }

// Writes `pixel(x, y)` into every pixel of a 32-bit surface.
template <typename Pixel>
void fill(IDirectDrawSurface* surface, Pixel pixel) {
  // DirectDraw reads dwSize to recognise the structure, so it must be set before Lock().
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(surface->Lock(NULL, &desc, DDLOCK_WAIT, NULL), DD_OK);
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    // lPitch counts bytes and may be larger than four times the width, so each row is found from
    // it and not from dwWidth.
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
  std::string twoFrameFile() {
    writeClip(clip_);
    return clip_.string();
  }

  CDDApp app_;
  testsupport::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::filesystem::path clip_ = dir_.file("two-frames.avi");
  std::vector<std::string> journal_;  // outlives a player left to the teardown
};

}  // namespace

TEST_F(PresentTest, TheBackSurfaceLandsOnTheDrawingAreaPixelForPixel) {
  fill(frame().m_pBackSurface, patternAt);
  frame().Present();
  const auto& shown = window().pixels();
  ASSERT_EQ(shown.width, 512);
  ASSERT_EQ(shown.height, 384 - window().menuBarHeight());
  // A sample on a coarse grid is enough to reveal a shift or a scale. The steps of 5 stop at x =
  // 510, so the last column is checked separately below.
  for (int y = 0; y < shown.height; y += 7) {
    for (int x = 0; x < shown.width; x += 5) {
      ASSERT_EQ(window().pixel(x, y), patternAt(x, y)) << "at " << x << ", " << y;
    }
  }
  EXPECT_EQ(window().pixel(511, shown.height - 1), patternAt(511, shown.height - 1))
      << "the bottom-right pixel shown; the back surface's last rows lie outside";
}

TEST_F(PresentTest, AMovedWindowShowsTheBackSurfaceAtItsNewPlace) {
  // The pattern is drawn before the move, so a Present() that still used the old position would
  // put it in the wrong place.
  fill(frame().m_pBackSurface, patternAt);
  window().moveTo(100, 50);
  WindowTest::gui_->iterate(false);  // the window manager's move arrives
  frame().Present();
  EXPECT_EQ(window().pixel(0, 0), patternAt(0, 0));
  EXPECT_EQ(window().pixel(300, 200), patternAt(300, 200));
}

TEST_F(PresentTest, TheScreenShowsWhatThePlayerDrewOnePassBefore) {
  frame().m_pPlayer = new NotingPlayer(twoFrameFile(), frame(), journal_);
  frame().m_pPlayer->Start();  // frame 0 decoded at once
  // Taken before any pass, as the reference for pixels the picture has not reached yet.
  const std::uint32_t before = window().pixel(10, 10);

  frame().Present();
  EXPECT_EQ(window().pixel(10, 10), before) << "the first pass shows the back surface as it was";
  frame().Present();
  EXPECT_EQ(window().pixel(10, 10), kFrameColour[0]) << "the second shows the picture";
  // (100, 100) lies outside the 64 x 48 picture, so it must still have its old value.
  EXPECT_EQ(window().pixel(100, 100), before) << "Small: the picture at its natural size";

  // Two passes follow each change of mode, since the first only draws into the back surface what
  // the second brings to the window.
  frame().m_bBlown = 1;
  frame().Present();
  frame().Present();
  EXPECT_EQ(window().pixel(500, 300), kFrameColour[0]) << "Blown: stretched over the window";

  frame().m_bBlown = 0;
  clock_->advance(std::chrono::milliseconds(40));  // one tick: frame 1
  frame().Present();
  frame().Present();
  EXPECT_EQ(window().pixel(10, 10), kFrameColour[1]) << "the next frame at natural size";
  EXPECT_EQ(window().pixel(500, 300), kFrameColour[0]) << "the stretched picture stays around it";
}

TEST_F(PresentTest, DestroyWindowStopsAndDeletesThePlayerBeforeTheDevices) {
  frame().m_pPlayer = new NotingPlayer(twoFrameFile(), frame(), journal_);
  frame().m_pPlayer->Start();
  // The test ends the window itself. m_pMainWnd is null afterwards, so the fixture's destructor
  // doesn't destroy it a second time.
  frame().DestroyWindow();
  EXPECT_EQ(journal_, (std::vector<std::string>{"Stop", "deleted, devices live"}));
  EXPECT_TRUE(WindowTest::gui_->windows().empty());
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
}
