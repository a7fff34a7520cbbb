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
