/*
 * Runs a private X server, and a window manager if asked for, and lets a test act on it along two
 * ways. Input and window searches go through short xdotool runs, while properties, geometry and
 * pixels are read over an Xlib connection of its own. The server must come first, since the
 * display name it reports goes into the environment of every program started later. Waiting is
 * done by polling against a deadline, and a window that vanishes meanwhile gives an empty or false
 * answer.
 */
#include "tests/xsession/session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace xsession {
namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go while a test looks at them: an error about one that
// just vanished is an answer, not a reason to end the test.
int ignoreXError(::Display*, XErrorEvent*) { return 0; }

// The option wins over the environment variable, and that over the working directory.
std::filesystem::path artifactsFolder(const SessionOptions& options) {
  if (!options.artifacts.empty()) return options.artifacts;
  if (const char* configured = std::getenv("AVISHOW_TEST_ARTIFACTS")) return configured;
  return std::filesystem::current_path() / "xsession-artifacts";
}

// A channel of a pixel, widened to eight bits by repeating its top bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t value = static_cast<std::uint32_t>((pixel & mask) >> shift);
  // Channels of 8 bits or more just lose their lowest bits.
  if (bits >= 8) return value >> (bits - 8);
  std::uint32_t wide = 0;
  for (int filled = 0; filled < 8; filled += bits) wide = wide << bits | value;
  return wide >> ((8 + bits - 1) / bits * bits - 8);
}

// Reads at most 64 values. A missing property, a vanished window and a property that is not made
// of 32-bit items all give nothing.
std::optional<std::vector<unsigned long>> cardinals(::Display* x, Window window, const char* name) {
  Atom property = XInternAtom(x, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, property, 0, 64, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success ||
      !data || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands out 32-bit items as an array of long, whatever the size of long, so they must not
  // be read as 32-bit integers.
  const auto* values = reinterpret_cast<unsigned long*>(data);
  std::vector<unsigned long> result(values, values + count);
  XFree(data);
  return result;
}

}  // namespace

// The programs are checked before anything is started, and the folder must exist before the
// children open their logs in it. The error handler is set for the whole process, not just for
// this session.
Session::Session(SessionOptions options)
    : options_(std::move(options)), artifacts_(artifactsFolder(options_)) {
  requireProgram("Xvfb", "xvfb");
  requireProgram("xdotool", "xdotool");
  if (options_.windowManager) requireProgram("openbox", "openbox");
  std::filesystem::create_directories(artifacts_);
  XSetErrorHandler(ignoreXError);
  startServer();
  if (options_.windowManager) startWindowManager();
}

Session::~Session() {
  // The connection goes first: with the server already gone, Xlib would meet an I/O error here,
  // and its handler for those exits the program. The window manager likewise ends before the
  // server it is connected to.
  if (connection_) XCloseDisplay(connection_);
  windowManager_.reset();
  server_.reset();
}

void Session::startServer() {
  Pipe ready;
  const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) +
                             "x" + std::to_string(options_.depth);
  // The process id keeps the logs of tests running at the same time apart.
  const auto log = artifacts_ / ("xvfb-" + std::to_string(getpid()) + ".log");
  // With -displayfd the server picks a free display and writes its number to the pipe. -noreset
  // keeps it from resetting when its last client leaves, which happens between the programs of a
  // test.
  std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(ready.writeEnd()), "-screen", "0",
                                screen, "-nolisten", "tcp", "-noreset"};
  argv.insert(argv.end(), options_.serverArguments.begin(), options_.serverArguments.end());
  server_ = std::make_unique<Process>(ProcessSpec{
      std::move(argv),
      environmentWith({}),
      false,
      log,
      ready.writeEnd()});
  // Otherwise a server that dies early would leave the pipe open here, and the loop below would
  // wait for the whole timeout instead of reading an end at once.
  ready.closeWriteEnd();
  // The server writes its display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + options_.timeout;
  // The number may come in pieces: "9" and then "9\n" make display ":99". Only the newline shows
  // that it is complete.
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    pollfd fd{ready.readEnd(), POLLIN, 0};
    char buffer[16];
    ssize_t got = 0;
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0 ||
        (got = read(ready.readEnd(), buffer, sizeof buffer)) <= 0) {
      throw std::runtime_error("xsession: Xvfb did not start; see " + log.string());
    }
    number.append(buffer, static_cast<std::size_t>(got));
  }
  display_ = ":" + number.substr(0, number.find('\n'));
  connection_ = XOpenDisplay(display_.c_str());
  if (!connection_) throw std::runtime_error("xsession: cannot connect to " + display_);
}

// Needs display_ and connection_, so the server has to be up.
void Session::startWindowManager() {
  windowManager_ = std::make_unique<Process>(
      ProcessSpec{{"openbox", "--sm-disable"}, environment(), false,
                  artifacts_ / ("openbox-" + std::to_string(getpid()) + ".log"), -1});
  // A window manager announces itself on the root window.
  const auto deadline = Clock::now() + options_.timeout;
  while (!cardinals(connection_, DefaultRootWindow(connection_), "_NET_SUPPORTING_WM_CHECK")) {
    // Asking whether it still runs ends the wait early when openbox exits at once.
    if (Clock::now() >= deadline || !windowManager_->running()) {
      throw std::runtime_error("xsession: the window manager did not start");
    }
    std::this_thread::sleep_for(Milliseconds(20));
  }
}

std::vector<std::string> Session::environment(const std::vector<std::string>& extra) const {
  // LSAN_OPTIONS only matters in an AddressSanitizer build.
  std::vector<std::string> changes{"DISPLAY=" + display_, "GSETTINGS_BACKEND=memory",
                                   "NO_AT_BRIDGE=1",
                                   "LSAN_OPTIONS=suppressions=" XSESSION_LEAK_SUPPRESSIONS
                                   ":print_suppressions=0"};
  // The caller's entries come last, after the session's own.
  changes.insert(changes.end(), extra.begin(), extra.end());
  // Without WAYLAND_DISPLAY a toolkit cannot prefer the desktop's Wayland session to this display,
  // and XAUTHORITY belongs to another server.
  return environmentWith(changes, {"WAYLAND_DISPLAY", "XAUTHORITY"});
}

// The caller owns the process and should end it before the session, whose display it uses. With no
// log given, standard error stays that of the test.
std::unique_ptr<Process> Session::start(std::vector<std::string> argv,
                                        const std::vector<std::string>& extraEnvironment,
                                        bool captureOutput) const {
  return std::make_unique<Process>(
      ProcessSpec{std::move(argv), environment(extraEnvironment), captureOutput, {}, -1});
}

// The first argument must be the xdotool command, as the error message names it. Blocks until
// xdotool has ended.
void Session::xdotool(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), "xdotool");
  const ToolResult result = runTool(arguments, environment(), options_.timeout);
  if (result.status != 0) {
    throw std::runtime_error("xsession: xdotool " + arguments[1] + " failed with status " +
                             std::to_string(result.status));
  }
}

std::vector<Window> Session::visibleWindows(pid_t pid, const std::string& titlePattern) const {
  std::vector<std::string> argv{"xdotool", "search", "--all", "--onlyvisible",
                                "--pid",   std::to_string(pid), "--name", titlePattern};
  // The exit status is left alone: a search without output is an empty list, not an error. --all
  // asks for windows that meet both the process and the title condition.
  const ToolResult result = runTool(argv, environment(), options_.timeout);
  std::vector<Window> windows;
  std::istringstream lines(result.output);
  for (unsigned long id; lines >> id;) windows.push_back(id);
  return windows;
}

// Searches at least once, even when the timeout is 0. Each round runs a new xdotool, which may
// itself throw when it does not finish.
std::optional<Window> Session::waitForWindow(pid_t pid, const std::string& titlePattern) const {
  const auto deadline = Clock::now() + options_.timeout;
  for (;;) {
    const std::vector<Window> windows = visibleWindows(pid, titlePattern);
    if (!windows.empty()) return windows.front();
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(Milliseconds(50));
  }
}

bool Session::waitForWindowGone(Window window) const {
  return waitForMapState(window, false);
}

bool Session::waitForWindowShown(Window window) const { return waitForMapState(window, true); }

// A window is viewable when it and all its ancestors are mapped. A destroyed window has no
// attributes and so counts as gone, just like a minimised one whose frame is unmapped.
bool Session::waitForMapState(Window window, bool viewable) const {
  const auto deadline = Clock::now() + options_.timeout;
  for (;;) {
    XWindowAttributes attributes;
    const bool seen = XGetWindowAttributes(connection_, window, &attributes) &&
                      attributes.map_state == IsViewable;
    if (seen == viewable) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(Milliseconds(20));
  }
}

void Session::focus(Window window) const {
  xdotool({"windowfocus", "--sync", std::to_string(window)});
}

void Session::key(const std::vector<std::string>& keys) const {
  // A delay in milliseconds between keystrokes, so that the program can react to one, say by
  // opening a menu, before the next arrives.
  std::vector<std::string> arguments{"key", "--delay", "80"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  xdotool(arguments);
}

void Session::type(const std::string& text) const { xdotool({"type", "--delay", "40", text}); }

void Session::click(int x, int y, int button) const {
  // No --sync: it never returns when the pointer is already there.
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click",
           std::to_string(button)});
}

void Session::moveWindow(Window window, int x, int y) const {
  xdotool({"windowmove", std::to_string(window), std::to_string(x), std::to_string(y)});
}

void Session::minimize(Window window) const { xdotool({"windowminimize", "--sync", std::to_string(window)}); }

void Session::restore(Window window) const { xdotool({"windowactivate", "--sync", std::to_string(window)}); }

// Merely asks: the program may show a question or refuse. Use waitForWindowGone to see the
// outcome.
void Session::requestClose(Window window) const {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window.
  XSendEvent(connection_, window, False, NoEventMask, &event);
  // Xlib buffers requests; this sends them and waits until the server has handled them, though not
  // until the program has reacted.
  XSync(connection_, False);
}

// Prefers the UTF-8 title and falls back to the older WM_NAME. The length is counted in units of 4
// bytes, so at most 4096 bytes of the title are read.
std::string Session::title(Window window) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(connection_, window, XInternAtom(connection_, "_NET_WM_NAME", False), 0,
                         1024, False, XInternAtom(connection_, "UTF8_STRING", False), &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(connection_, window, &name) && name) text = name;
    if (name) XFree(name);
  }
  if (data) XFree(data);
  return text;
}

Rect Session::windowRect(Window window) const {
  XWindowAttributes attributes;
  // A window that has vanished gives an empty rectangle at 0, 0.
  if (!XGetWindowAttributes(connection_, window, &attributes)) return {};
  int x = 0;
  int y = 0;
  Window child = None;
  // The position in the attributes is relative to the parent, which is often the window manager's
  // frame. Translating the window's own corner to the root gives screen coordinates in either
  // case.
  XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

// Touching the edge is still inside: on a screen 1024 wide, x 1000 with width 24 fits and width 25
// does not.
bool Session::onScreen(const Rect& area) const {
  return area.x >= 0 && area.y >= 0 && area.x + area.width <= options_.width &&
         area.y + area.height <= options_.height;
}

FrameExtents Session::frameExtents(Window window) const {
  const auto values = cardinals(connection_, window, "_NET_FRAME_EXTENTS");
  if (!values || values->size() < 4) return {};
  // The property lists left, right, top, bottom, the same order as the fields.
  return {static_cast<int>((*values)[0]), static_cast<int>((*values)[1]),
          static_cast<int>((*values)[2]), static_cast<int>((*values)[3])};
}

std::vector<std::pair<int, int>> Session::iconSizes(Window window) const {
  std::vector<std::pair<int, int>> sizes;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(connection_, window, XInternAtom(connection_, "_NET_WM_ICON", False), 0,
                         1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Width, height, then width * height pixels, for each image.
    const auto* values = reinterpret_cast<unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= count;) {
      const unsigned long width = values[at];
      const unsigned long height = values[at + 1];
      sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
      // Skips the two sizes and the pixels: a 16 by 16 image fills 258 values, so the next one
      // starts at 258.
      at += 2 + width * height;
    }
  }
  if (data) XFree(data);
  return sizes;
}

// The area must lie on the screen, see onScreen; otherwise the server refuses the request and this
// throws.
Image Session::capture(std::optional<Rect> area) const {
  const Rect whole{0, 0, options_.width, options_.height};
  const Rect r = area.value_or(whole);
  XImage* shot = XGetImage(connection_, DefaultRootWindow(connection_), r.x, r.y,
                           static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                           AllPlanes, ZPixmap);
  if (!shot) throw std::runtime_error("xsession: the screen could not be read");
  Image image{r.width, r.height, {}};
  image.xrgb.reserve(static_cast<std::size_t>(r.width) * r.height);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      // The masks tell where each channel sits, so the result is 0xRRGGBB at any depth: on a 5-6-5
      // screen the pixel 0xF800 becomes 0xFF0000. Rows follow one another from the top without
      // padding.
      image.xrgb.push_back(channel(pixel, shot->red_mask) << 16 |
                           channel(pixel, shot->green_mask) << 8 | channel(pixel, shot->blue_mask));
    }
  }
  XDestroyImage(shot);
  return image;
}

std::filesystem::path Session::save(const Image& image, const std::string& name) const {
  const auto path = artifacts_ / (name + ".png");
  image.savePng(path);
  return path;
}

}  // namespace xsession
