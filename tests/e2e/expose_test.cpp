// A window that another one covered shows, once uncovered, exactly what it
// showed before: here, under a window manager, a still picture at its
// natural size over what remains of a larger, moving one, stretched and
// then at its natural size.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/clips.h"
#include "tests/e2e/cover.h"
#include "tests/e2e/desktop.h"

namespace e2e {
namespace {

using xsession::Image;
using xsession::Rect;

constexpr int kDepth = 24;

class Uncovering : public testing::Test {
 protected:
  // Eventually the area shows a picture of blocks, or none.
  bool shows(const Rect& area, bool wanted = true) {
    return xsession::eventually(
        [&] { return blocksShown(desktop_.screen(), area, kDepth).has_value() == wanted; },
        desktop_.session().timeout());
  }
  void open(const std::string& name, const ClipSpec& clip) {
    const auto path = desktop_.file(name);
    writeClip(path, clip);
    desktop_.openFile(path);
  }
  Rect natural(const ClipSpec& clip) const { return {0, desktop_.pictureTop(), clip.width, clip.height}; }
  Rect blown() const {
    return {0, desktop_.pictureTop(), kWindowWidth, kWindowHeight - desktop_.pictureTop()};
  }

  Desktop desktop_{{.depth = kDepth, .name = "expose", .windowManager = true}};
};

TEST_F(Uncovering, TheWindowShowsWhatItShowedBeforeItWasCovered) {
  const ClipSpec moving{.width = 160, .height = 120};
  const ClipSpec still{.picture = ClipSpec::Picture::still, .width = 96, .height = 72};
  open("moving.avi", moving);
  ASSERT_TRUE(shows(natural(moving)));
  desktop_.clickMenu(2);
  ASSERT_TRUE(shows(blown())) << "Blown";
  desktop_.press({"alt+s"});
  ASSERT_TRUE(shows(blown(), false)) << "Small";
  open("still.avi", still);
  ASSERT_TRUE(shows(natural(still)));

  // Nothing moves any more: two looks a while apart find the same.
  Image before;
  ASSERT_TRUE(xsession::eventually(
      [&] {
        before = desktop_.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return desktop_.screen().xrgb == before.xrgb;
      },
      desktop_.session().timeout()));
  SCOPED_TRACE("before: " + desktop_.session().save(before, "before").string());

  // Over part of the menu bar, of the picture and of what remains around it.
  const Rect window = desktop_.windowArea();
  const Rect covered{window.x + 60, window.y + 10, 300, 200};
  std::uint32_t coverColour = 0;
  {
    const Cover cover(desktop_.session(), covered);
    coverColour = desktop_.session().capture(covered).at(0, 0);
    desktop_.shot("covered", true);
  }
  // Repainted: nothing of the cover's colour is left.
  Image after;
  const bool repainted = xsession::eventually(
      [&] {
        after = desktop_.screen();
        return std::find(after.xrgb.begin(), after.xrgb.end(), coverColour) == after.xrgb.end();
      },
      desktop_.session().timeout());
  SCOPED_TRACE("after: " + desktop_.session().save(after, "after").string());
  ASSERT_TRUE(repainted) << "the window never repainted what was covered";
  ASSERT_EQ(after.xrgb.size(), before.xrgb.size());
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x)
      ASSERT_EQ(after.at(x, y), before.at(x, y)) << "first difference at " << x << ", " << y;
  EXPECT_EQ(desktop_.exit(), 0);
}

}  // namespace
}  // namespace e2e
