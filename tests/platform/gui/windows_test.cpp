// Windows through the core: geometry, pixels, handles, the window calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/application_name.h"
#include "platform/gui/display.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/windows.h"
#include "win32.h"

namespace gui = platform::gui;
using Kind = resources::MenuItem::Kind;

namespace {

const resources::Menu kMenu{129, 0, {{Kind::Command, "&About", 9, {}}}};
// SetUp gives the driver this height. A window with a menu loses it from the top of its drawing
// area, so 384 rows outside leave 359 inside.
constexpr int kMenuBar = 25;
// A value that no window here has, so a rectangle left untouched can be told from one that was
// filled in or zeroed.
constexpr RECT kGarbage{-7, -7, -7, -7};

std::string describe(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "}";
}

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Remembers the windows it makes and destroys them after each test. The list may hold null or
// handles already destroyed by the test; destroyWindow returns false for those, and the result is
// ignored.
class Windows : public testing::Test {
 protected:
  void SetUp() override { driver_.setMenuBarHeight(kMenuBar); }
  void TearDown() override {
    for (HWND window : made_) gui::destroyWindow(window);
  }
  HWND make(const resources::Menu* menu, bool visible = false) {
    gui::WindowCreation creation;
    creation.menu = menu;
    creation.visible = visible;
    HWND window = gui::createWindow(creation);
    made_.push_back(window);
    return window;
  }
  gui::headless::HeadlessDriver& driver_ = gui::headless::select();
  std::vector<HWND> made_;
};

}  // namespace

TEST_F(Windows, PlacedRectanglePlusMetricsLandsOnTheDrawingArea) {
  HWND window = make(&kMenu);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(driver_.window(window).visible()) << "created without WS_VISIBLE";
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 512, 384, SWP_SHOWWINDOW | SWP_NOZORDER));
  EXPECT_TRUE(driver_.window(window).visible()) << "SWP_SHOWWINDOW";

  RECT outer = kGarbage;
  ASSERT_TRUE(GetWindowRect(window, &outer));
  EXPECT_TRUE(same(outer, {0, 0, 512, 384})) << "outer rectangle " << describe(outer);

  // What the application computes: the outer corner shifted by the frame,
  // caption and menu metrics is the drawing area's corner.
  const int x = outer.left + GetSystemMetrics(SM_CXFRAME);
  // The caption, menu and frame heights together must equal the distance from the outer top to the
  // drawing area's top. With an outer top of 0 and 359 rows of pixels ending at 384, that distance
  // is 25.
  const int y = outer.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYFRAME);
  gui::DrawingArea* area = gui::drawingAreaOf(window);
  ASSERT_NE(area, nullptr);
  const RECT screen = area->screenRect();
  EXPECT_TRUE(same(screen, {x, y, 512, 384})) << "drawing area " << describe(screen);
  EXPECT_EQ(area->pixels().width, 512);
  EXPECT_EQ(area->pixels().height, 384 - kMenuBar);
  EXPECT_EQ(area->pixels().xrgb.size(), std::size_t(512 * (384 - kMenuBar)));
}

TEST_F(Windows, WithoutAMenuTheDrawingAreaIsTheOuterRectangle) {
  HWND window = make(nullptr);
  ASSERT_TRUE(SetWindowPos(window, nullptr, 10, 20, 100, 50, 0));
  const RECT screen = gui::drawingAreaOf(window)->screenRect();
  // Position plus size gives the far corner: 10 + 100 = 110 and 20 + 50 = 70, with no menu bar
  // taken off the top.
  EXPECT_TRUE(same(screen, {10, 20, 110, 70})) << describe(screen);
}

TEST_F(Windows, SetWindowPosHonoursItsFlags) {
  HWND window = make(&kMenu);
  struct Case {
    const char* what;
    UINT flags;
    RECT expected;
  } cases[] = {
      {"no move", SWP_NOMOVE, {5, 6, 105, 56}},
      {"no size", SWP_NOSIZE, {1, 2, 301, 152}},
      {"both", SWP_NOMOVE | SWP_NOSIZE, {5, 6, 305, 156}},
      {"neither", SWP_NOZORDER, {1, 2, 101, 52}},
  };
  for (const Case& c : cases) {
    // Each case starts again from {5, 6, 305, 156}, so a flag's effect shows against known values.
    // With SWP_NOMOVE the corner stays at 5, 6 and the new size gives 105, 56; with SWP_NOSIZE the
    // corner moves to 1, 2 and the old 300 × 150 gives 301, 152.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 5, 6, 300, 150, 0));
    ASSERT_TRUE(SetWindowPos(window, nullptr, 1, 2, 100, 50, c.flags)) << c.what;
    RECT outer = kGarbage;
    GetWindowRect(window, &outer);
    EXPECT_TRUE(same(outer, c.expected)) << c.what << ": " << describe(outer);
  }
  ASSERT_TRUE(SetWindowPos(window, nullptr, 5, 6, 300, 150, 0));
  EXPECT_FALSE(SetWindowPos(window, nullptr, 0, 0, 10, 10, SWP_HIDEWINDOW)) << "hiding is refused";
  RECT outer = kGarbage;
  GetWindowRect(window, &outer);
  EXPECT_TRUE(same(outer, {5, 6, 305, 156})) << "a refused call changes nothing: " << describe(outer);
}

TEST_F(Windows, PixelsKeepTheirTopLeftWhenTheAreaChanges) {
  HWND window = make(nullptr);
  SetWindowPos(window, nullptr, 0, 0, 4, 3, 0);
  gui::WindowPixels& pixels = gui::drawingAreaOf(window)->pixels();
  // Numbers the 4 × 3 pixels from 1 to 12 row by row, so each value tells where it came from.
  for (std::size_t i = 0; i < pixels.xrgb.size(); ++i) pixels.xrgb[i] = std::uint32_t(i + 1);
  SetWindowPos(window, nullptr, 0, 0, 3, 4, 0);
  const auto& shown = driver_.window(window);
  EXPECT_EQ(shown.pixels().width, 3);
  EXPECT_EQ(shown.pixels().height, 4);
  // The second row starts with 5, not 4: rows are carried over one by one and cut to the new
  // width. Copying the buffer straight through would put 4 there. The added fourth row is zero.
  const std::uint32_t expected[4][3] = {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}, {0, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(shown.pixel(x, y), expected[y][x]) << "pixel (" << x << ", " << y << ")";
  // Index 3 lies inside the buffer, as the first pixel of the second row, so the coordinates
  // themselves must be checked and not just the index.
  EXPECT_THROW(shown.pixel(3, 0), std::out_of_range);

  gui::drawingAreaOf(window)->invalidate();
  // A count of 1 also means that neither of the two SetWindowPos calls was counted as an
  // invalidation.
  EXPECT_EQ(shown.invalidations(), 1) << "invalidate reaches the driver";
}

TEST_F(Windows, MovedByTheWindowManagerTheAreaFollowsAtTheNextIteration) {
  HWND window = make(&kMenu);
  SetWindowPos(window, nullptr, 0, 0, 512, 384, 0);
  // Moves the window on the driver's side, without SetWindowPos. The size stays 512 × 384, so the
  // far corner becomes 612, 434.
  driver_.window(window).moveTo(100, 50);
  EXPECT_FALSE(gui::messageWaiting()) << "a move posts no message";
  const RECT screen = gui::drawingAreaOf(window)->screenRect();
  EXPECT_TRUE(same(screen, {100, 50 + kMenuBar, 612, 434})) << describe(screen);
}

TEST_F(Windows, HandlesNameLiveWindowsOnly) {
  HWND first = make(nullptr);
  HWND second = make(nullptr);
  EXPECT_NE(first, second);
  ASSERT_TRUE(gui::destroyWindow(first));
  // Made after the first window is gone, so an implementation that recycled handles would give it
  // the first one's value.
  HWND third = make(nullptr);
  for (HWND stale : {first, reinterpret_cast<HWND>(std::uintptr_t(0x1234)), HWND(nullptr)}) {
    RECT rect = kGarbage;
    EXPECT_FALSE(GetWindowRect(stale, &rect));
    EXPECT_TRUE(same(rect, kGarbage)) << "the rectangle is left alone";
    EXPECT_FALSE(SetWindowPos(stale, nullptr, 0, 0, 1, 1, 0));
    EXPECT_EQ(gui::drawingAreaOf(stale), nullptr);
    EXPECT_FALSE(gui::isWindow(stale));
    EXPECT_FALSE(gui::destroyWindow(stale));
    EXPECT_NE(stale, third) << "handles are never reused";
  }
  // The window is live here; the call fails because there is no rectangle to fill.
  EXPECT_FALSE(GetWindowRect(second, nullptr));
  EXPECT_EQ(driver_.windows().size(), 2u);
}

TEST_F(Windows, CreationFailsWhenTheDriverRefuses) {
  driver_.failWindowCreation(1);
  EXPECT_EQ(make(nullptr), nullptr);
  // A refused creation must not leave a half-made entry in the core's own list either.
  EXPECT_EQ(gui::windowCount(), 0u);
  EXPECT_NE(make(nullptr), nullptr) << "only the next window fails";
}

TEST_F(Windows, MessageBoxesAreRecordedWithTheApplicationsCaptionByDefault) {
  HWND window = make(&kMenu);
  gui::setApplicationName("avishow");
  EXPECT_EQ(MessageBox(window, "AVI-File not found", nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "boom", "Unhandled Exception", MB_OK), IDOK);
  // The name is set through a free function and is not part of the fixture, so it is cleared
  // before the ASSERT below could leave the test early.
  gui::setApplicationName("");
  ASSERT_EQ(driver_.messageBoxes().size(), 2u);
  const auto& owned = driver_.messageBoxes()[0];
  EXPECT_EQ(owned.text, "AVI-File not found");
  EXPECT_EQ(owned.caption, "avishow");
  // The driver knows its own window and not the HWND, so the owner is compared after translation.
  EXPECT_EQ(owned.owner, gui::driverWindowOf(window));
  const auto& unowned = driver_.messageBoxes()[1];
  EXPECT_EQ(unowned.caption, "Unhandled Exception");
  EXPECT_EQ(unowned.owner, nullptr);
}

TEST_F(Windows, HeadlessWindowSavesItsPixelsAsAnImage) {
  HWND window = make(nullptr);
  SetWindowPos(window, nullptr, 0, 0, 2, 1, 0);
  // Each word holds red, green and blue from its third byte down: 0x00FF8001 must be written as FF
  // 80 01. The unused top byte is not written.
  const std::uint32_t words[] = {0x00FF8001, 0x000000FF};
  std::ranges::copy(words, gui::drawingAreaOf(window)->pixels().xrgb.begin());
  const std::string path = testing::TempDir() + "headless_window.ppm";
  driver_.window(window).writePpm(path);
  std::ifstream in(path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length is given because the pixels contain zero bytes, which would end a C string early:
  // 11 characters of header plus 2 × 3 bytes make 17.
  EXPECT_EQ(image, std::string("P6\n2 1\n255\n\xFF\x80\x01\x00\x00\xFF", 17));
  std::remove(path.c_str());
  EXPECT_THROW(driver_.window(window).writePpm("/nonexistent-folder/x.ppm"), std::runtime_error);
}
