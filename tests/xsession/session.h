// A virtual X session for tests that drive a real program as a person
// would: an Xvfb server of a chosen depth (on a free display it picks
// itself), optionally a small window manager, programs started into it,
// keystrokes and clicks through xdotool, and the screen read back.
// Every wait has a generous timeout; destruction ends what it started.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/xsession/image.h"
#include "tests/xsession/process.h"

namespace xsession {

struct SessionOptions {
  int width = 1024;
  int height = 768;
  int depth = 24;
  bool windowManager = false;  // openbox
  // More for the server, e.g. {"-extension", "MIT-SHM"} to leave one out.
  std::vector<std::string> serverArguments{};
  Milliseconds timeout{30000};  // for every wait of the session
  // Where logs and screenshots go; empty: "xsession-artifacts" in the
  // working directory.
  std::filesystem::path artifacts;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What a window manager adds around a window's own area.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

class Session {
 public:
  // Throws std::runtime_error when the server (or the window manager)
  // does not come up.
  explicit Session(SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& display() const { return display_; }
  pid_t serverPid() const { return server_->pid(); }
  int depth() const { return options_.depth; }
  Milliseconds timeout() const { return options_.timeout; }
  const std::filesystem::path& artifacts() const { return artifacts_; }

  // The environment for a program on this display: DISPLAY set, GTK kept
  // quiet without a session bus (GSETTINGS_BACKEND=memory, NO_AT_BRIDGE=1),
  // system libraries' leaks ignored in a sanitizer build, then `extra`
  // ("NAME=value", e.g. SDL_AUDIODRIVER=disk).
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;

  std::unique_ptr<Process> start(std::vector<std::string> argv,
                                 const std::vector<std::string>& extraEnvironment = {},
                                 bool captureOutput = true) const;

  // The visible windows of a process whose title matches the regular
  // expression (xdotool search --onlyvisible --pid ... --name ...).
  std::vector<Window> visibleWindows(pid_t pid, const std::string& titlePattern = "") const;
  // Waits for the first such window; nothing after the timeout.
  std::optional<Window> waitForWindow(pid_t pid, const std::string& titlePattern = "") const;
  // Waits until the window is no longer visible; false after the timeout.
  bool waitForWindowGone(Window window) const;

  // Gives the window the keyboard focus and waits until it has it.
  void focus(Window window) const;
  // Keystrokes in xdotool's names ("alt+f", "F10", "Return"), one after
  // another, to the focused window.
  void key(const std::vector<std::string>& keys) const;
  void type(const std::string& text) const;
  // Moves the pointer there (screen coordinates) and clicks once.
  void click(int x, int y, int button = 1) const;
  void moveWindow(Window window, int x, int y) const;
  // What a window manager's minimise button and a click on the task bar do
  // (both need the window manager).
  void minimize(Window window) const;
  void restore(Window window) const;
  // Waits until the window can be seen; false after the timeout.
  bool waitForWindowShown(Window window) const;
  // What the window manager's close button sends: WM_DELETE_WINDOW.
  void requestClose(Window window) const;

  std::string title(Window window) const;
  // The window's own area in screen coordinates.
  Rect windowRect(Window window) const;
  // Whether all of the area lies on the screen, where capture can read it.
  bool onScreen(const Rect& area) const;
  // The window manager's frame around it (all 0 without one).
  FrameExtents frameExtents(Window window) const;
  // The sizes (width, height) of the icon images the window offers.
  std::vector<std::pair<int, int>> iconSizes(Window window) const;

  // The screen's pixels in the rectangle (all of it by default).
  Image capture(std::optional<Rect> area = std::nullopt) const;
  // Saves the image under artifacts() as <name>.png and returns the path.
  std::filesystem::path save(const Image& image, const std::string& name) const;

 private:
  void startServer();
  void startWindowManager();
  void xdotool(std::vector<std::string> arguments) const;
  bool waitForMapState(Window window, bool viewable) const;

  SessionOptions options_;
  std::filesystem::path artifacts_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> windowManager_;
  std::string display_;
  ::Display* connection_ = nullptr;
};

}  // namespace xsession
