// The keyboard and the Open dialog as a person meets them: Ctrl+O and Ctrl+Q
// shown beside their items in the File menu, and working; the dialog on
// small screens, with and without a window manager, within the screen and
// with the window still in sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "tests/e2e/clips.h"
#include "tests/e2e/desktop.h"

namespace e2e {
namespace {

using xsession::Image;
using xsession::Rect;

struct Screen {
  int width;
  int height;
  bool windowManager;
  std::string name() const {
    return std::to_string(width) + "x" + std::to_string(height) + (windowManager ? "_openbox" : "");
  }
};

class OpenDialog : public testing::TestWithParam<Screen> {};

// Part of `outer` that `inner` leaves uncovered: its area in pixels.
long uncovered(const Rect& outer, const Rect& inner) {
  const int left = std::max(outer.x, inner.x), right = std::min(outer.x + outer.width, inner.x + inner.width);
  const int top = std::max(outer.y, inner.y),
            bottom = std::min(outer.y + outer.height, inner.y + inner.height);
  const long covered = right > left && bottom > top ? long(right - left) * (bottom - top) : 0;
  return long(outer.width) * outer.height - covered;
}

TEST_P(OpenDialog, CtrlOOpensItWithinTheScreenAndTheWindowInSight) {
  const Screen screen = GetParam();
  Desktop desktop({.name = "open-dialog-" + screen.name(),
                   .screenWidth = screen.width,
                   .screenHeight = screen.height,
                   .windowManager = screen.windowManager});
  writeClip(desktop.file("clip.avi"), {});  // something to choose
  desktop.press({"ctrl+o"});
  const Window dialog = desktop.waitForTitled("Open");
  // Drawn: the same in two looks a while apart.
  ASSERT_TRUE(xsession::eventually(
      [&] {
        const Image first = desktop.look(dialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return desktop.look(dialog).xrgb == first.xrgb;
      },
      desktop.session().timeout()));
  SCOPED_TRACE("screenshot: " + desktop.shot("open-dialog-" + screen.name(), true).string());
  const xsession::FrameExtents frame = desktop.session().frameExtents(dialog);
  const Rect own = desktop.session().windowRect(dialog);
  const Rect framed{own.x - frame.left, own.y - frame.top, own.width + frame.left + frame.right,
                    own.height + frame.top + frame.bottom};
  EXPECT_TRUE(desktop.session().onScreen(framed))
      << "the dialog at " << framed.x << ", " << framed.y << ", " << framed.width << " x " << framed.height;
  EXPECT_LE(own.width, screen.width * 3 / 4);
  EXPECT_LE(own.height, screen.height * 3 / 4);
  const Rect window = desktop.windowArea();
  EXPECT_GT(uncovered(window, framed), long(window.width) * window.height / 10) << "the window in sight";
  desktop.closeWith(dialog, {"Escape"});
  EXPECT_EQ(desktop.exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, OpenDialog,
                         testing::Values(Screen{800, 600, false}, Screen{800, 600, true},
                                         Screen{1024, 768, false}, Screen{1024, 768, true}),
                         [](const auto& info) { return info.param.name(); });

// The dialog starts in the folder of the file it opened last: the second
// Open takes a name alone from there.
TEST(OpenDialogFolder, ASecondOpenStartsInTheFirstFilesFolder) {
  Desktop desktop(24, "open-dialog-folder");
  const ClipSpec large{.width = 160, .height = 120};
  const ClipSpec small{.width = 96, .height = 72};
  std::filesystem::create_directories(desktop.file("Urlaub am Meer"));
  writeClip(desktop.file("Urlaub am Meer/erster.avi"), large);
  writeClip(desktop.file("Urlaub am Meer/zweiter.avi"), small);
  desktop.waitUntilGone(desktop.typeIntoOpen("Urlaub am Meer/erster.avi"), "the first Open stayed");
  EXPECT_TRUE(playsIn(desktop, {0, desktop.pictureTop(), large.width, large.height}));
  desktop.waitUntilGone(desktop.typeIntoOpen("zweiter.avi", "second-open"), "the second Open stayed");
  EXPECT_TRUE(playsIn(desktop, {0, desktop.pictureTop(), small.width, small.height}));
  EXPECT_EQ(desktop.exit(), 0);
}

// Where an image shows something on its background (its most common
// colour): bands of rows, or runs of columns within a band, with gaps of
// up to `joinGap` inside one.
class Ink {
 public:
  explicit Ink(const Image& image) : image_(image) {
    std::map<std::uint32_t, int> counts;
    for (std::uint32_t pixel : image.xrgb) ++counts[pixel];
    background_ = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                    return a.second < b.second;
                  })->first;
  }
  std::vector<xsession::Span> rows() const {
    return runs(
        image_.height, [&](int y) { return anyInk(0, image_.width, y, y + 1); }, 0);
  }
  std::vector<xsession::Span> columns(const xsession::Span& rows, int joinGap) const {
    return runs(
        image_.width, [&](int x) { return anyInk(x, x + 1, rows.begin, rows.end); }, joinGap);
  }

 private:
  bool inked(std::uint32_t pixel) const {
    int difference = 0;
    for (int shift : {0, 8, 16})
      difference += std::abs(int(pixel >> shift & 0xFF) - int(background_ >> shift & 0xFF));
    return difference > 60;
  }
  bool anyInk(int left, int right, int top, int bottom) const {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (inked(image_.at(x, y))) return true;
    return false;
  }
  template <typename Inked>
  static std::vector<xsession::Span> runs(int length, Inked inked, int joinGap) {
    std::vector<xsession::Span> found;
    for (int i = 0; i < length; ++i) {
      if (!inked(i)) continue;
      if (!found.empty() && i - found.back().end <= joinGap)
        found.back().end = i + 1;
      else
        found.push_back({i, i + 1});
    }
    return found;
  }

  const Image& image_;
  std::uint32_t background_ = 0;
};

TEST(Keys, TheFileMenuShowsCtrlOAndCtrlQAndCtrlQEndsTheProgram) {
  Desktop desktop(24, "keys");
  desktop.clickMenu(0);
  // The open menu: a window of the program's own on the screen beside the main one.
  std::optional<Rect> popup;
  ASSERT_TRUE(xsession::eventually(
      [&] {
        for (Window window : desktop.session().visibleWindows(desktop.program().pid())) {
          const Rect r = desktop.session().windowRect(window);
          if (window != desktop.window() && r.height > 20 && desktop.session().onScreen(r)) popup = r;
        }
        return popup.has_value();
      },
      desktop.session().timeout()))
      << "the File menu did not open";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn
  // Inside its one-pixel frame.
  const Image menu =
      desktop.session().capture(Rect{popup->x + 2, popup->y + 2, popup->width - 4, popup->height - 4});
  SCOPED_TRACE("screenshot: " + desktop.session().save(menu, "file-menu").string());
  // Open and Exit, each with its key at the right; the separator is a thin line.
  const Ink ink(menu);
  std::vector<xsession::Span> items = ink.rows();
  std::erase_if(items, [](const xsession::Span& row) { return row.end - row.begin < 5; });
  ASSERT_EQ(items.size(), 2u) << "Open and Exit";
  for (const xsession::Span& item : items) {
    const auto words = ink.columns(item, 8);
    ASSERT_GE(words.size(), 2u) << "the item and its key, at row " << item.begin;
    EXPECT_GT(words.back().begin - words.front().end, 20) << "the key apart, at row " << item.begin;
    EXPECT_GT(words.back().end, menu.width * 2 / 3) << "the key at the right, at row " << item.begin;
  }
  desktop.press({"Escape"});
  desktop.press({"ctrl+q"});
  EXPECT_EQ(desktop.program().waitForExit(desktop.session().timeout()), 0) << "Ctrl+Q ends the program";
}

}  // namespace
}  // namespace e2e
