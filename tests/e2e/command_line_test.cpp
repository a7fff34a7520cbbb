// avishow started with a file, as from a terminal or by a file manager
// through the desktop entry: the file plays at once, as if chosen in the
// Open dialog, which then starts in the file's folder; a file that does not
// play gets the Open command's box.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/clips.h"
#include "tests/e2e/desktop.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

using xsession::Rect;

constexpr int kDepth = 24;

// The desktop entry's command for this file, as a file manager makes it:
// %f becomes the file's path, one argument whatever it holds. The program
// is the one built here.
std::vector<std::string> commandFromTheDesktopEntry(const std::filesystem::path& file) {
  std::ifstream entry(AVISHOW_DESKTOP_ENTRY);
  std::string line;
  while (std::getline(entry, line) && line.rfind("Exec=", 0) != 0) {
  }
  std::istringstream words(line.substr(5));
  std::vector<std::string> command;
  for (std::string word; words >> word;) command.push_back(word == "%f" ? file.string() : word);
  if (command.empty() || command.front() != "avishow") {
    throw std::runtime_error("the desktop entry's command does not start avishow: " + line);
  }
  command.erase(command.begin());  // the program; Desktop runs the one built here
  return command;
}

TEST(CommandLine, TheFileFromTheDesktopEntryPlaysAtOnceAndOpenStartsInItsFolder) {
  const testsupport::TempDir files;
  const ClipSpec large{.width = 160, .height = 120};
  const ClipSpec small{.width = 96, .height = 72};
  const auto folder = files.file("Urlaub am Meer");
  std::filesystem::create_directories(folder);
  writeClip(folder / "Ätna – Abend.avi", large);
  writeClip(folder / "zweiter.avi", small);

  const std::vector<std::string> arguments = commandFromTheDesktopEntry(folder / "Ätna – Abend.avi");
  ASSERT_EQ(arguments.size(), 1u) << "the file alone";
  Desktop desktop({.depth = kDepth, .name = "command-line", .arguments = arguments});
  EXPECT_TRUE(playsIn(desktop, {0, desktop.pictureTop(), large.width, large.height})) << "the file plays";
  SCOPED_TRACE("screenshot: " + desktop.shot("playing", true).string());
  EXPECT_TRUE(desktop.windowsTitled("avishow").empty()) << "no box";
  EXPECT_TRUE(desktop.windowsTitled("Open").empty()) << "no dialog";

  // The name alone: the dialog starts in the folder of the file opened.
  desktop.waitUntilGone(desktop.typeIntoOpen("zweiter.avi"), "the Open dialog did not take zweiter.avi");
  EXPECT_TRUE(playsIn(desktop, {0, desktop.pictureTop(), small.width, small.height}));
  EXPECT_EQ(desktop.exit(), 0);
}

TEST(CommandLine, AFileThatDoesNotPlayGetsTheOpenCommandsBox) {
  Desktop desktop({.depth = kDepth, .name = "command-line-missing", .arguments = {"no such file.avi"}});
  desktop.closeWithReturn(desktop.waitForBox("avishow"), "missing-file");
  // Nothing plays: the back surface as it was made.
  const xsession::Image shown = desktop.screen();
  for (int y = desktop.pictureTop(); y < kWindowHeight; y += 17)
    for (int x = 0; x < kWindowWidth; x += 23)
      ASSERT_EQ(shown.at(x, y), desktop.backColour()) << x << ", " << y;
  EXPECT_EQ(desktop.exit(), 0);
}

}  // namespace
}  // namespace e2e
