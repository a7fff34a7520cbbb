// avishow as a person starts it: its window at the screen's origin with the
// menu bar, the back surface presented below it, File, Exit by keystrokes,
// and a device failure's message box, at true colour and at hi-colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/xsession/session.h"

namespace {

using namespace xsession;

class Startup : public testing::TestWithParam<int> {
 protected:
  Startup()
      : session_({.depth = GetParam(),
                  .artifacts = std::filesystem::path(AVISHOW_ARTIFACTS) /
                               ("startup-depth" + std::to_string(GetParam()))}) {}

  // The program with SDL's audio driver of that name; the disk driver's
  // sound device writes into a file.
  std::unique_ptr<Process> startProgram(const std::string& audioDriver = "disk") {
    return session_.start({AVISHOW_PROGRAM},
                          {"SDL_AUDIODRIVER=" + audioDriver,
                           "SDL_DISKAUDIOFILE=" + (session_.artifacts() / "sound.raw").string()});
  }

  Session session_;
};

}  // namespace

TEST_P(Startup, TheWindowOpensAtTheOriginWithItsMenuAndExitEndsIt) {
  auto program = startProgram();
  const auto window = session_.waitForWindow(program->pid());
  ASSERT_TRUE(window) << "no window appeared";
  // The window shows at once and takes its place and size right after.
  EXPECT_TRUE(eventually([&] { return session_.windowRect(*window) == Rect{0, 0, 512, 384}; },
                         session_.timeout()))
      << "at " << session_.windowRect(*window).x << ", " << session_.windowRect(*window).y
      << " sized " << session_.windowRect(*window).width << " x "
      << session_.windowRect(*window).height;
  EXPECT_EQ(session_.title(*window), "") << "no title text";
  EXPECT_EQ(session_.iconSizes(*window).size(), 2u) << "both icon images";

  // Let a few idle passes present the back surface.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Image screen = session_.capture(Rect{0, 0, 512, 384});
  const auto shot = session_.save(screen, "window");
  SCOPED_TRACE("screenshot: " + shot.string());

  // The menu bar: its four entries as words at the top, on a light bar.
  int menuBottom = 0;
  while (menuBottom < 100 && !dark(screen.at(500, menuBottom))) ++menuBottom;
  ASSERT_GT(menuBottom, 10) << "a light menu bar at the top";
  EXPECT_EQ(wordsIn(screen, 0, menuBottom, 6).size(), 4u) << "File, About, Blown, Small";
  // Below it, the back surface as it was made, the same colour throughout.
  const std::uint32_t back = screen.at(0, menuBottom + 1);
  for (int y = menuBottom + 1; y < 384; y += 11) {
    for (int x = 0; x < 512; x += 13) {
      ASSERT_TRUE(sameColourAtDepth(screen.at(x, y), back, session_.depth())) << x << ", " << y;
    }
  }

  session_.focus(*window);
  session_.key({"alt+f"});
  session_.key({"x"});
  EXPECT_EQ(program->waitForExit(session_.timeout()), 0) << "File, Exit ends the program";
}

// Under a window manager: moved, minimised and restored, the window shows
// its menu and the back surface wherever it is, read back from the screen.
TEST_P(Startup, TheWindowShowsItsPictureAfterMovesAndRestores) {
  Session managed({.depth = GetParam(), .windowManager = true,
                   .artifacts = session_.artifacts() / "managed"});
  auto program = managed.start({AVISHOW_PROGRAM},
                               {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"});
  const auto window = managed.waitForWindow(program->pid());
  ASSERT_TRUE(window) << "no window appeared";
  const auto showsWindow = [&](const std::string& when) {
    Rect at;
    Image shot;
    const bool right = eventually(
        [&] {
          at = managed.windowRect(*window);
          // The window manager may show it partly off the screen on its way.
          if (at.width != 512 || at.height != 384 || !managed.onScreen(at)) return false;
          shot = managed.capture(at);
          int menuBottom = 0;
          while (menuBottom < 100 && !dark(shot.at(500, menuBottom))) ++menuBottom;
          if (menuBottom <= 10 || menuBottom >= 100 || wordsIn(shot, 0, menuBottom, 6).size() != 4) return false;
          const std::uint32_t back = shot.at(0, menuBottom + 1);
          for (int y = menuBottom + 1; y < 384; y += 7)
            for (int x = 0; x < 512; x += 9)
              if (!sameColourAtDepth(shot.at(x, y), back, managed.depth())) return false;
          return true;
        },
        managed.timeout());
    EXPECT_TRUE(right) << when << ": at " << at.x << ", " << at.y << ", screenshot "
                       << managed.save(managed.capture(), when).string();
  };
  showsWindow("placed");
  managed.moveWindow(*window, 200, 150);
  ASSERT_TRUE(eventually([&] { return managed.windowRect(*window).x >= 200; }, managed.timeout()));
  showsWindow("moved");
  managed.minimize(*window);
  ASSERT_TRUE(managed.waitForWindowGone(*window)) << "not minimised";
  managed.restore(*window);
  ASSERT_TRUE(managed.waitForWindowShown(*window)) << "not restored";
  showsWindow("restored");
  managed.focus(*window);
  managed.key({"alt+f", "x"});
  EXPECT_EQ(program->waitForExit(managed.timeout()), 0) << "File, Exit ends the program";
}

TEST_P(Startup, WithoutASoundDeviceTheMessageBoxEndsTheProgram) {
  auto program = startProgram("nosuchdriver");
  const auto box = session_.waitForWindow(program->pid(), "^avishow$");
  ASSERT_TRUE(box) << "no message box appeared";
  EXPECT_EQ(session_.title(*box), "avishow") << "the application's name as its caption";
  session_.save(session_.capture(), "no-sound-device");
  session_.focus(*box);
  session_.key({"Return"});
  const auto status = program->waitForExit(session_.timeout());
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_NE(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, Startup, testing::Values(24, 16),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });
