// Files dropped on the window from a file manager, by a drag source of the
// test's own that speaks XDND: the first of them opens as File, Open would
// open it; a drag of anything but local files is refused and changes nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/clips.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/xdnd_source.h"

namespace e2e {
namespace {

using xsession::Rect;

constexpr int kDepth = 24;

class Dropping : public testing::Test {
 protected:
  std::filesystem::path clip(const std::filesystem::path& name, const ClipSpec& spec) {
    const auto path = desktop_.file(name.string());
    std::filesystem::create_directories(path.parent_path());
    writeClip(path, spec);
    return path;
  }
  DragOutcome drag(const DragOffer& offer) {
    const Rect window = desktop_.windowArea();
    return source_.drag(desktop_.window(), window.x + kWindowWidth / 2, window.y + kWindowHeight / 2, offer);
  }
  DragOutcome dropFiles(const std::vector<std::filesystem::path>& files) {
    std::string list;
    for (const auto& file : files) list += fileUri(file.string()) + "\r\n";
    return drag({"text/uri-list", list});
  }
  Rect natural(const ClipSpec& clip) const { return {0, desktop_.pictureTop(), clip.width, clip.height}; }
  Desktop desktop_{{.depth = kDepth, .name = "drop"}};
  DragSource source_{desktop_.session()};
};

TEST_F(Dropping, TheFirstDroppedFilePlaysAndWhatIsNoFileIsRefused) {
  const ClipSpec large{.width = 160, .height = 120};
  const ClipSpec small{.width = 96, .height = 72};
  const auto first = clip("Ferien am Meer/Ätna – Abend.avi", large);
  const auto second = clip("second.avi", small);

  const DragOutcome both = dropFiles({first, second});
  EXPECT_TRUE(both.taken && both.finished && both.dropped) << "a drop of two files";
  EXPECT_TRUE(playsIn(desktop_, natural(large))) << "the first of them";
  SCOPED_TRACE("screenshot: " + desktop_.shot("dropped", true).string());
  EXPECT_TRUE(desktop_.windowsTitled("avishow").empty()) << "no box";

  const struct {
    const char* what;
    DragOffer offer;
    bool taken;
  } refused[] = {
      {"words", {"text/plain", "a few words"}, false},
      {"a web address", {"text/uri-list", "http://example.org/clip.avi\r\n"}, true},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const DragOutcome outcome = drag(c.offer);
    EXPECT_EQ(outcome.taken, c.taken) << "offered as a drop of files, or not";
    EXPECT_FALSE(outcome.dropped) << "refused";
    EXPECT_TRUE(playsIn(desktop_, natural(large))) << "the file plays on";
    EXPECT_TRUE(desktop_.windowsTitled("avishow").empty()) << "no box";
  }

  // While a modal dialog is up the window takes no drop, as a disabled owner.
  desktop_.press({"ctrl+o"});
  const Window dialog = desktop_.waitForTitled("Open");
  EXPECT_FALSE(dropFiles({second}).taken) << "a drop while the Open dialog is up";
  desktop_.closeWith(dialog, {"Escape"});
  EXPECT_TRUE(playsIn(desktop_, natural(large))) << "the file plays on";

  // A file that does not play gets the Open command's box, and leaves no player.
  std::ofstream(desktop_.file("notes.avi")) << "a few words, not a movie\n";
  EXPECT_TRUE(dropFiles({desktop_.file("notes.avi")}).dropped);
  desktop_.closeWithReturn(desktop_.waitForBox("avishow"), "not-avi");

  EXPECT_TRUE(dropFiles({second}).dropped);
  EXPECT_TRUE(playsIn(desktop_, natural(small))) << "a later drop replaces the player";
  EXPECT_EQ(desktop_.exit(), 0);
}

}  // namespace
}  // namespace e2e
