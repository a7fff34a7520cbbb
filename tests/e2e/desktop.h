// avishow on a desktop of the test's own, used as a person uses it: an X
// server of the chosen depth, a sound server, the real program with its
// sound going to that server through SDL's own choice of backend, and the
// menu, the dialogs and the boxes worked by keystrokes and clicks.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/xsession/session.h"
#include "tests/xsession/sound_server.h"

namespace e2e {

// The window's outer size.
inline constexpr int kWindowWidth = 512;
inline constexpr int kWindowHeight = 384;

struct DesktopOptions {
  int depth = 24;
  // The folder under the artifacts that screenshots and logs go to.
  std::string name;
  int screenWidth = 1024;
  int screenHeight = 768;
  bool windowManager = false;  // openbox
  // The program's arguments, after its name.
  std::vector<std::string> arguments{};
};

class Desktop {
 public:
  // Starts everything and waits for the window at its place (at the
  // screen's origin, or inside the window manager's frame there); throws
  // std::runtime_error, saying what is missing or failed, otherwise.
  explicit Desktop(const DesktopOptions& options);
  Desktop(int depth, const std::string& name) : Desktop(DesktopOptions{.depth = depth, .name = name}) {}
  ~Desktop();

  const xsession::Session& session() const { return session_; }
  xsession::SoundServer& sound() { return sound_; }
  xsession::Process& program() { return *program_; }
  int depth() const { return session_.depth(); }
  // A file of that name in the program's working folder, a fresh one of
  // the test's own, where the Open dialog starts.
  std::filesystem::path file(const std::string& name) const { return files_.file(name); }

  // The main window, and its own area on the screen.
  Window window() const { return window_; }
  const xsession::Rect& windowArea() const { return area_; }
  // Where the window shows the back surface: below the menu bar.
  int pictureTop() const { return pictureTop_; }
  // The colour of the back surface before anything drew into it.
  std::uint32_t backColour() const { return backColour_; }
  // The window's area of the screen.
  xsession::Image screen() const;
  // Keeps the window's area (or the whole screen) as <name>.png; the path,
  // for a test's trace.
  std::filesystem::path shot(const std::string& name, bool wholeScreen = false) const;

  // Keystrokes (xdotool's names) to the main window.
  void press(const std::vector<std::string>& keys) const;
  // Clicks menu bar entry n: 0 File, 1 About, 2 Blown, 3 Small.
  void clickMenu(int n) const;
  // File, Open; the name of the file, which lies in the working folder,
  // typed into the dialog's location field; Return. Returns once the dialog
  // has gone. With a name, a screenshot of the dialog with the name typed
  // is kept.
  void openFile(const std::filesystem::path& path, const std::string& shotName = "") const;
  // The same with this text typed, a path relative to the folder the
  // dialog starts in; it stays until the program takes the file or the
  // typed text is refused. Returns the dialog.
  Window typeIntoOpen(const std::string& typed, const std::string& shotName = "") const;
  // Waits until the window is gone; throws when it stays.
  void waitUntilGone(Window window, const std::string& what) const;
  // File, Open; Escape.
  void cancelOpen() const;
  // The program's windows with this exact title that lie on the screen:
  // GTK keeps helpers of its own mapped off the screen, under the
  // program's name.
  std::vector<Window> windowsTitled(const std::string& title) const;
  // Waits for the program's window with this exact title on the screen.
  Window waitForTitled(const std::string& title) const;
  // Waits for the program's box or dialog with this exact title and until
  // it has drawn itself.
  Window waitForBox(const std::string& title) const;
  // What the box shows.
  xsession::Image look(Window box) const;
  // Keeps a screenshot, closes the box with Return and waits until it has gone.
  void closeWithReturn(Window box, const std::string& shotName) const;
  // Gives the window the keys and waits until it has gone.
  void closeWith(Window window, const std::vector<std::string>& keys) const;
  // File, Exit; the program's exit status once it has ended.
  std::optional<int> exit() const;

 private:
  void measureDrawingArea();

  testsupport::TempDir files_;
  xsession::Session session_;
  xsession::SoundServer sound_;
  std::unique_ptr<xsession::Process> program_;
  Window window_ = 0;
  xsession::Rect area_;
  int pictureTop_ = 0;
  std::uint32_t backColour_ = 0;
};

}  // namespace e2e
