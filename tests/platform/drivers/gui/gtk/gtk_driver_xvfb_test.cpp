// The gtk driver on a real X server: a program on the driver alone is
// driven as a person would drive it, with keystrokes and clicks into its
// window, and the screen is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/platform/drivers/gui/gtk/test_window_resources.h"
#include "tests/xsession/session.h"

#include <X11/Xutil.h>  // after GoogleTest, whose None the X headers' macro would replace

namespace {

using namespace xsession;
using gtk_test::blockColour;

struct Span {
  int begin;  // first pixel
  int end;    // one past the last
  int centre() const { return (begin + end) / 2; }
};

bool dark(std::uint32_t xrgb) {
  const int r = xrgb >> 16 & 0xFF, g = xrgb >> 8 & 0xFF, b = xrgb & 0xFF;
  return (r * 299 + g * 587 + b * 114) / 1000 < 110;
}

// Runs of columns (or rows) of the area that hold dark pixels, such as the
// words of a menu bar or the lines of a text; gaps up to `joinGap` pixels
// belong to one run.
std::vector<Span> darkSpans(const Image& image, const Rect& area, bool columns, int joinGap) {
  std::vector<Span> spans;
  const int length = columns ? area.width : area.height;
  const int across = columns ? area.height : area.width;
  for (int i = 0; i < length; ++i) {
    bool found = false;
    for (int j = 0; j < across && !found; ++j) {
      const int x = area.x + (columns ? i : j);
      const int y = area.y + (columns ? j : i);
      found = x >= 0 && y >= 0 && x < image.width && y < image.height && dark(image.at(x, y));
    }
    if (!found) continue;
    const int at = (columns ? area.x : area.y) + i;
    if (!spans.empty() && at - spans.back().end <= joinGap) {
      spans.back().end = at + 1;
    } else {
      spans.push_back({at, at + 1});
    }
  }
  return spans;
}

// How far the screen's drawing area differs from the test picture, at a
// grid of points and along its edge: the first mismatch, or empty.
std::string pictureMismatch(const Image& screen, int left, int top, int width, int height,
                            bool blown, int depth) {
  std::vector<std::pair<int, int>> points{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {width - 1, 0},
                                          {0, height - 1}, {width - 1, height - 1}};
  for (int y = 5; y < height; y += 37) {
    for (int x = 3; x < width; x += 29) points.emplace_back(x, y);
  }
  for (const auto& [x, y] : points) {
    const std::uint32_t got = screen.at(left + x, top + y);
    const std::uint32_t expected = blockColour(x, y, blown);
    if (!sameColourAtDepth(got, expected, depth)) {
      std::ostringstream why;
      why << "picture pixel (" << x << ", " << y << ") at screen (" << left + x << ", " << top + y
          << "): got " << std::hex << got << ", expected " << expected;
      return why.str();
    }
  }
  return {};
}

struct Geometry {
  Rect outer;
  int menu = -1;
};

std::optional<Geometry> parseGeometry(const std::string& line) {
  std::istringstream in(line);
  std::string word, menuWord;
  int left, top, right, bottom, menu;
  if (!(in >> word >> left >> top >> right >> bottom >> menuWord >> menu) || word != "geometry") {
    return std::nullopt;
  }
  return Geometry{{left, top, right - left, bottom - top}, menu};
}

class ProgramOnXvfb : public ::testing::Test {
 protected:
  void launch(const std::string& program, SessionOptions options = {},
              std::vector<std::string> arguments = {}) {
    session_ = std::make_unique<Session>(options);
    arguments.insert(arguments.begin(), program);
    program_ = session_->start(arguments);
    const auto window = session_->waitForWindow(program_->pid(), "^$");
    ASSERT_TRUE(window) << "no window appeared";
    window_ = *window;
    firstSeen_ = session_->windowRect(window_);
    menuHeight_ = std::stoi(expectLine("menubar ").substr(8));
    // The program reports every geometry; wait for the placed one, where the
    // X server has the window (a window manager moves it into its frame).
    const auto placed = program_->waitForLine(
        [this](const std::string& line) {
          const auto g = parseGeometry(line);
          return g && g->outer.width == 512 && g->outer.height == 384 &&
                 g->outer == session_->windowRect(window_);
        },
        session_->timeout());
    ASSERT_TRUE(placed) << "the window was never placed at 512 x 384; output:\n" << output();
    geometry_ = *parseGeometry(*placed);
  }

  void TearDown() override {
    if (HasFailure() && session_) {
      const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(test->test_suite_name()) + "." + test->name();
      std::replace(name.begin(), name.end(), '/', '_');
      const auto shot = session_->save(session_->capture(), name);
      std::cerr << "screen at the failure: " << shot << "\n";
    }
  }

  std::string output() {
    std::string all;
    for (const std::string& line : program_->lines()) all += "  " + line + "\n";
    return all;
  }

  // The next line of the program's report that starts with the prefix.
  std::string expectLine(const std::string& prefix) {
    const auto line = program_->waitForLineStartingWith(prefix, session_->timeout());
    EXPECT_TRUE(line) << "expected a line \"" << prefix << "...\"; output:\n" << output();
    return line.value_or("");
  }

  void expectCommand(UINT id) { expectLine("command " + std::to_string(id)); }

  // Waits for the program's window whose title matches; it gets the focus.
  Window expectDialog(const std::string& title) {
    const auto dialog = session_->waitForWindow(program_->pid(), "^" + title + "$");
    EXPECT_TRUE(dialog) << "no window titled \"" << title << "\" appeared";
    if (!dialog) return None;
    session_->focus(*dialog);
    return *dialog;
  }

  // Whether the condition comes true within the session's timeout.
  bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + session_->timeout();
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
  }

  // The screen, once `mismatch` (empty when it is as wanted) holds for it.
  Image screenOnce(const std::function<std::string(const Image&)>& mismatch) {
    const auto deadline = std::chrono::steady_clock::now() + session_->timeout();
    for (;;) {
      Image screen = session_->capture();
      const std::string why = mismatch(screen);
      if (why.empty()) return screen;
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << why;
        return screen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  Rect drawingArea() const {
    return {geometry_.outer.x, geometry_.outer.y + geometry_.menu, geometry_.outer.width,
            geometry_.outer.height - geometry_.menu};
  }

  Image pictureOnScreen(bool blown) {
    const Rect area = drawingArea();
    return screenOnce([&](const Image& screen) {
      return pictureMismatch(screen, area.x, area.y, area.width, area.height, blown,
                             session_->depth());
    });
  }

  // The About box comes over the window and goes with Escape; the picture
  // stands again where it lay.
  void aboutComesAndGoes(bool blown) {
    session_->key({"alt+a"});
    expectCommand(gtk_test::ID_ABOUT);
    const Window about = expectDialog("About");
    session_->key({"Escape"});
    expectLine("dialog");
    EXPECT_TRUE(session_->waitForWindowGone(about)) << "the dialog stays";
    pictureOnScreen(blown);
  }

  // The words on the menu bar, left to right.
  std::vector<Span> barItems(const Image& screen) const {
    const Rect bar{geometry_.outer.x, geometry_.outer.y, geometry_.outer.width, geometry_.menu};
    return darkSpans(screen, bar, true, 6);
  }

  int barMiddle() const { return geometry_.outer.y + geometry_.menu / 2; }

  std::unique_ptr<Session> session_;
  std::unique_ptr<Process> program_;
  Window window_ = None;
  Rect firstSeen_;  // the window's own area as soon as it was visible
  int menuHeight_ = -1;
  Geometry geometry_;
};

// Properties that window managers and desktops read, through a connection
// of the test's own.
struct WindowManagerHints {
  std::string instanceName;  // WM_CLASS
  std::string className;
  std::optional<long> functions;    // _MOTIF_WM_HINTS, when it sets them
  std::optional<long> decorations;
};

WindowManagerHints hintsOf(const std::string& display, Window window) {
  WindowManagerHints hints;
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return hints;
  XClassHint classHint{};
  if (XGetClassHint(x, window, &classHint)) {
    hints.instanceName = classHint.res_name ? classHint.res_name : "";
    hints.className = classHint.res_class ? classHint.res_class : "";
    XFree(classHint.res_name);
    XFree(classHint.res_class);
  }
  const Atom motif = XInternAtom(x, "_MOTIF_WM_HINTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Flags, functions, decorations, input mode, status; flag 1: functions
  // are set, flag 2: decorations are.
  if (XGetWindowProperty(x, window, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count >= 3) {
    const auto* values = reinterpret_cast<long*>(data);
    if (values[0] & 1) hints.functions = values[1];
    if (values[0] & 2) hints.decorations = values[2];
  }
  if (data) XFree(data);
  XCloseDisplay(x);
  return hints;
}

// Both test programs report alike: the one on the driver alone, and the
// one on the framework.
struct TestProgram {
  const char* name;
  const char* path;
  const char* caption;  // of a message box without one of its own
  const char* windowClass;  // the program's file name
};

class GtkDriverOnXvfb : public ProgramOnXvfb, public ::testing::WithParamInterface<TestProgram> {
 protected:
  void launch(SessionOptions options = {}) { ProgramOnXvfb::launch(GetParam().path, options); }
  std::string caption() const { return GetParam().caption; }
};

void PrintTo(const TestProgram& program, std::ostream* out) { *out << program.name; }

INSTANTIATE_TEST_SUITE_P(
    Programs, GtkDriverOnXvfb,
    ::testing::Values(TestProgram{"Driver", GTK_DRIVER_TEST_PROGRAM, "avishow", "gtk_driver_test_program"},
                      // The application's name is the program's.
                      TestProgram{"Framework", AFX_TEST_PROGRAM, "afx_test_program", "afx_test_program"}),
    [](const ::testing::TestParamInfo<TestProgram>& info) { return info.param.name; });

TEST_P(GtkDriverOnXvfb, WindowAppearsAtTheOriginWithMenuIconAndPicture) {
  ASSERT_NO_FATAL_FAILURE(launch());
  EXPECT_EQ(program_->lines().at(0), "format 32 ff0000 ff00 ff") << "display format at depth 24";
  EXPECT_EQ(program_->lines().at(1), "screen 1024 768");
  EXPECT_GT(menuHeight_, 0) << "measured menu bar height";
  EXPECT_EQ(geometry_.menu, menuHeight_) << "the window's bar against a one-line bar";
  EXPECT_EQ(geometry_.outer, (Rect{0, 0, 512, 384})) << "outer rectangle without a window manager";
  EXPECT_EQ(session_->windowRect(window_), geometry_.outer) << "the X window's own area";
  EXPECT_EQ(firstSeen_, geometry_.outer) << "where and how large the window first appeared";
  EXPECT_EQ(session_->title(window_), "") << "title";
  const std::vector<std::pair<int, int>> icons{{32, 32}, {16, 16}};
  EXPECT_EQ(session_->iconSizes(window_), icons) << "icon images";
  // Desktops find the program's entry and icon by its class; a window that
  // cannot grow offers neither resizing nor maximising.
  const WindowManagerHints hints = hintsOf(session_->display(), window_);
  EXPECT_EQ(hints.instanceName, GetParam().windowClass) << "WM_CLASS instance";
  EXPECT_EQ(hints.className, GetParam().windowClass) << "WM_CLASS class";
  constexpr long kMove = 0x4, kMinimise = 0x8, kClose = 0x20;
  EXPECT_EQ(hints.functions, kMove | kMinimise | kClose) << "what the window manager may do";
  constexpr long kResizeHandles = 0x4, kMaximiseButton = 0x40;
  ASSERT_TRUE(hints.decorations) << "decorations";
  EXPECT_EQ(*hints.decorations & (kResizeHandles | kMaximiseButton), 0) << "resize handles or a maximise button";

  // The picture's top-left pixel lands on the drawing area's, right under
  // the bar, and the bar shows the four items.
  const Image screen = pictureOnScreen(false);
  EXPECT_NE(screen.at(0, menuHeight_ - 1), gtk_test::kEdge) << "the row above the drawing area";
  EXPECT_EQ(barItems(screen).size(), 4U) << "words on the menu bar";
  session_->save(screen, "gtk_driver_window");

  session_->requestClose(window_);
  expectLine("close requested");
  EXPECT_EQ(program_->waitForExit(session_->timeout()), 0) << "exit status after the close button";
}

TEST_P(GtkDriverOnXvfb, TheCloseButtonWhileAMenuIsOpenClosesTheMenuAndTheWindow) {
  ASSERT_NO_FATAL_FAILURE(launch());
  session_->focus(window_);
  const std::vector<Span> items = barItems(pictureOnScreen(false));
  ASSERT_EQ(items.size(), 4U) << "words on the menu bar";
  session_->key({"alt+f"});
  const Rect popupColumn{items[0].begin, geometry_.outer.y + geometry_.menu + 2, 60, 60};
  screenOnce([&](const Image& screen) {
    return darkSpans(screen, popupColumn, false, 2).empty() ? "the File menu did not open" : "";
  });
  session_->requestClose(window_);
  expectLine("close requested");
  EXPECT_EQ(program_->waitForExit(session_->timeout()), 0) << "exit status after the close button";
}

TEST_P(GtkDriverOnXvfb, HiColourDisplayUnderAWindowManager) {
  SessionOptions options;
  options.depth = 16;
  options.windowManager = true;
  ASSERT_NO_FATAL_FAILURE(launch(options));
  EXPECT_EQ(program_->lines().at(0), "format 16 f800 7e0 1f") << "display format at depth 16";
  // The manager's frame lies outside the outer rectangle, its top-left
  // corner at the screen's origin.
  const FrameExtents frame = session_->frameExtents(window_);
  EXPECT_GT(frame.top, 0) << "a title bar";
  EXPECT_EQ(geometry_.outer, (Rect{frame.left, frame.top, 512, 384})) << "outer rectangle";
  EXPECT_EQ(session_->windowRect(window_), geometry_.outer) << "the X window's own area";
  session_->save(pictureOnScreen(false), "gtk_driver_window_depth16");

  // The manager gives new windows the focus: no help needed.
  session_->key({"alt+s"});
  expectCommand(gtk_test::ID_SMALL);
  const auto box =
      session_->waitForWindow(program_->pid(), std::string("^").append(caption()).append("$"));
  ASSERT_TRUE(box) << "no message box";
  session_->key({"Return"});
  EXPECT_EQ(expectLine("messagebox"), "messagebox 1");
  EXPECT_TRUE(session_->waitForWindowGone(*box)) << "the message box stays";
}

// The program learns where its window is from the window system's reports
// and repaints only what changed: the screen must still show the picture
// wherever the window went and whatever covered or hid it.
TEST_P(GtkDriverOnXvfb, ThePictureStaysRightAfterMovesExposureAndRestores) {
  SessionOptions options;
  options.windowManager = true;
  ASSERT_NO_FATAL_FAILURE(launch(options));
  pictureOnScreen(false);

  const Rect before = geometry_.outer;
  session_->moveWindow(window_, 120, 90);
  // The last geometry the program reported is the X window's own area.
  ASSERT_TRUE(eventually([&] {
    for (const std::string& line : program_->lines())
      if (const auto g = parseGeometry(line)) geometry_ = *g;
    return geometry_.outer != before && geometry_.outer == session_->windowRect(window_);
  })) << "reported (" << geometry_.outer.x << ", " << geometry_.outer.y << ") after the move; output:\n"
      << output();
  pictureOnScreen(false);

  session_->focus(window_);
  aboutComesAndGoes(false);

  session_->minimize(window_);
  ASSERT_TRUE(session_->waitForWindowGone(window_)) << "not minimised";
  session_->restore(window_);
  ASSERT_TRUE(session_->waitForWindowShown(window_)) << "not restored";
  session_->save(pictureOnScreen(false), "gtk_driver_restored");
  // Back in sight, a new picture is repainted again.
  session_->focus(window_);
  session_->key({"F10", "Right", "Right", "Return"});
  expectLine("blown");
  pictureOnScreen(true);
}

// A new picture goes onto the screen through shared memory where the X
// server offers it and through a GTK paint where it does not; either way
// it fills the drawing area, at both depths, and stays once a dialog that
// covered part of it has gone.
struct NewPictureCase {
  const char* name;
  int depth;
  bool sharedMemory;
};

void PrintTo(const NewPictureCase& display, std::ostream* out) { *out << display.name; }

class NewPictureOnXvfb : public ProgramOnXvfb, public ::testing::WithParamInterface<NewPictureCase> {};

INSTANTIATE_TEST_SUITE_P(
    Displays, NewPictureOnXvfb,
    ::testing::Values(NewPictureCase{"Depth24", 24, true}, NewPictureCase{"Depth16", 16, true},
                      NewPictureCase{"Depth24WithoutSharedMemory", 24, false},
                      NewPictureCase{"Depth16WithoutSharedMemory", 16, false}),
    [](const ::testing::TestParamInfo<NewPictureCase>& info) { return info.param.name; });

TEST_P(NewPictureOnXvfb, FillsTheAreaAndStaysAfterADialog) {
  SessionOptions options;
  options.depth = GetParam().depth;
  if (!GetParam().sharedMemory) options.serverArguments = {"-extension", "MIT-SHM"};
  ASSERT_NO_FATAL_FAILURE(launch(GTK_DRIVER_TEST_PROGRAM, options));
  pictureOnScreen(false);

  session_->focus(window_);
  session_->key({"F10", "Right", "Right", "Return"});
  expectLine("blown");
  EXPECT_EQ(expectLine("pictures"),
            GetParam().sharedMemory ? "pictures through shared memory" : "pictures by GTK paints");
  pictureOnScreen(true);

  aboutComesAndGoes(true);
}

TEST_P(GtkDriverOnXvfb, KeystrokesChooseCommandsOnTheBarAndInTheFileMenu) {
  ASSERT_NO_FATAL_FAILURE(launch());
  session_->focus(window_);
  pictureOnScreen(false);

  session_->key({"F10", "Right", "Right", "Return"});
  expectCommand(gtk_test::ID_BLOWN);
  expectLine("blown");
  pictureOnScreen(true);  // repainted after the change

  session_->key({"alt+s"});
  expectCommand(gtk_test::ID_SMALL);
  const Window box = expectDialog(caption());
  session_->key({"Return"});
  EXPECT_EQ(expectLine("messagebox"), "messagebox 1");
  EXPECT_TRUE(session_->waitForWindowGone(box)) << "the message box stays after Return";

  session_->focus(window_);
  session_->key({"alt+f", "x"});
  EXPECT_EQ(program_->waitForExit(session_->timeout()), 0) << "exit status after File, Exit";
}

// The accelerator table: a key of a menu item's command activates the item
// (once), also for an item in the closed File menu; a key whose command no
// item has chooses it all the same.
TEST_P(GtkDriverOnXvfb, AcceleratorKeysChooseTheirCommandsOnce) {
  ASSERT_NO_FATAL_FAILURE(launch());
  session_->focus(window_);
  pictureOnScreen(false);

  session_->key({"ctrl+o"});
  expectCommand(gtk_test::ID_FILE_OPEN);
  expectDialog("Open");
  session_->key({"Escape"});
  EXPECT_EQ(expectLine("open"), "open cancelled");

  session_->focus(window_);
  session_->key({"ctrl+shift+b", "F5", "ctrl+b"});
  expectCommand(gtk_test::ID_BLOWN);
  expectCommand(gtk_test::ID_REFRESH);
  session_->key({"ctrl+q"});
  EXPECT_EQ(program_->waitForExit(session_->timeout()), 0) << "exit status after Ctrl+Q";
  // The framework's own Exit reports nothing.
  std::vector<std::string> commands;
  for (const std::string& line : program_->lines()) {
    if (line.rfind("command", 0) == 0 && line != "command 57665") commands.push_back(line);
  }
  const std::vector<std::string> expected{"command 57601", "command 32772", "command 32800"};
  EXPECT_EQ(commands, expected) << "each key once; Ctrl+B without Shift nothing";
}

TEST_P(GtkDriverOnXvfb, OneClickIsOneCommand) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const std::vector<Span> items = barItems(pictureOnScreen(false));
  ASSERT_EQ(items.size(), 4U) << "words on the menu bar";

  session_->click(items[2].centre(), barMiddle());
  expectCommand(gtk_test::ID_BLOWN);
  session_->click(items[3].centre(), barMiddle());
  expectCommand(gtk_test::ID_SMALL);
  expectDialog(caption());
  session_->key({"Return"});
  expectLine("messagebox");
  // Blown once, then Small: nothing between them, nothing repeated.
  std::vector<std::string> commands;
  for (const std::string& line : program_->lines()) {
    if (line.rfind("command", 0) == 0) commands.push_back(line);
  }
  const std::vector<std::string> expected{"command 32772", "command 32773"};
  EXPECT_EQ(commands, expected) << "commands after two clicks";

  // File opens its menu; a click on its first line chooses Open.
  session_->click(items[0].centre(), barMiddle());
  const int below = geometry_.outer.y + geometry_.menu;
  const Rect popupColumn{items[0].begin, below + 2, 60, 60};
  std::vector<Span> lines;
  screenOnce([&](const Image& screen) {
    lines = darkSpans(screen, popupColumn, false, 2);
    return lines.empty() ? "the File menu did not open" : "";
  });
  ASSERT_FALSE(lines.empty());
  session_->click(items[0].centre() + 4, lines[0].centre());
  expectCommand(gtk_test::ID_FILE_OPEN);
  expectDialog("Open");
  session_->key({"Escape"});
  EXPECT_EQ(expectLine("open"), "open cancelled");
}

TEST_P(GtkDriverOnXvfb, OpenDialogTakesTypedPathsAndRefusesMissingOnes) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("gtk-driver-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "clip.AVI") << "RIFF";
  std::ofstream(folder / "movie.avi") << "RIFF";
  ASSERT_NO_FATAL_FAILURE(launch());

  const auto open = [&](const std::string& typed) {
    session_->focus(window_);
    session_->key({"alt+f", "Return"});
    expectCommand(gtk_test::ID_FILE_OPEN);
    expectDialog("Open");
    session_->key({"ctrl+l"});
    session_->type(typed);
    session_->key({"Return"});
  };
  const struct {
    std::string typed;
    std::string result;
  } taken[] = {
      {(folder / "clip.AVI").string(), "open " + (folder / "clip.AVI").string()},
      // A name without an extension gets the default one.
      {(folder / "movie").string(), "open " + (folder / "movie.avi").string()},
  };
  for (const auto& c : taken) {
    open(c.typed);
    EXPECT_EQ(expectLine("open"), c.result) << "typed " << c.typed;
  }

  // A missing file, or a file in a missing folder: a box says so (for the
  // folder GTK's own) over the chooser, which stays for another try.
  for (const auto& missing : {folder / "missing.avi", folder / "gone" / "clip.avi"}) {
    open(missing.string());
    // The main window, the chooser and the box.
    ASSERT_TRUE(eventually([&] { return session_->visibleWindows(program_->pid(), "").size() == 3; }))
        << "no refusal for " << missing;
    session_->key({"Return"});
    // Escape first leaves the typed location, then cancels.
    session_->key({"Escape", "Escape"});
    EXPECT_EQ(expectLine("open"), "open cancelled") << "after refusing " << missing;
  }
  std::filesystem::remove_all(folder);
}

TEST_P(GtkDriverOnXvfb, DialogFromTemplateIsCentredAndAnswers) {
  ASSERT_NO_FATAL_FAILURE(launch());
  session_->focus(window_);
  session_->key({"alt+a"});
  expectCommand(gtk_test::ID_ABOUT);
  const Window about = expectDialog("About");
  // GTK may map the dialog before it moves it into place.
  const Rect owner = geometry_.outer;
  Rect dialog;
  const auto centred = [&] {
    dialog = session_->windowRect(about);
    return std::abs(2 * dialog.x + dialog.width - (2 * owner.x + owner.width)) <= 2 &&
           std::abs(2 * dialog.y + dialog.height - (2 * owner.y + owner.height)) <= 2;
  };
  EXPECT_TRUE(eventually(centred)) << "on " << session_->display() << " the dialog " << about << " at (" << dialog.x << ", " << dialog.y << "), "
                                   << dialog.width << " x " << dialog.height
                                   << ", is not centred over its owner";

  // The static text's lines, each centred on one axis; the long third line
  // wraps, so there are at least five.
  Image screen = session_->capture();
  const Rect text{dialog.x, dialog.y, dialog.width, dialog.height * 70 / 100};
  std::vector<Span> lines;
  screen = screenOnce([&](const Image& shot) {
    lines = darkSpans(shot, text, false, 1);
    return lines.size() >= 5 ? "" : "the dialog's text is not shown";
  });
  session_->save(screen, "gtk_driver_about");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto words = [&](const Span& line) {
      const auto spans = darkSpans(screen, {dialog.x, line.begin, dialog.width, line.end - line.begin},
                                   true, 40);
      return spans.empty() ? Span{0, 0} : Span{spans.front().begin, spans.back().end};
    };
    EXPECT_NEAR(words(lines[i]).centre(), words(lines[0]).centre(), 3) << "centre of line " << i;
  }

  session_->key({"Escape"});
  EXPECT_EQ(expectLine("dialog"), "dialog 2") << "Escape";
  const struct {
    const char* how;
    std::function<void(Window)> answer;
    const char* result;
  } answers[] = {
      {"Return (the default button)", [&](Window) { session_->key({"Return"}); }, "dialog 1"},
      {"the close button", [&](Window w) { session_->requestClose(w); }, "dialog 2"},
  };
  for (const auto& a : answers) {
    session_->focus(window_);
    session_->key({"alt+a"});
    expectCommand(gtk_test::ID_ABOUT);
    a.answer(expectDialog("About"));
    EXPECT_EQ(expectLine("dialog"), a.result) << a.how;
  }
}

TEST_F(ProgramOnXvfb, AWindowPlacedLateAppearsOnlyAtItsPlaceAndSize) {
  ASSERT_NO_FATAL_FAILURE(launch(GTK_DRIVER_TEST_PROGRAM, {}, {"--place-late"}));
  EXPECT_EQ(firstSeen_, (Rect{0, 0, 512, 384})) << "where and how large the window first appeared";
}

TEST_F(ProgramOnXvfb, ExceptionDuringAModalDialogEndsItAndReachesTheLoop) {
  ASSERT_NO_FATAL_FAILURE(launch(GTK_DRIVER_TEST_PROGRAM, {}, {"--throw-during-modal"}));
  session_->focus(window_);
  session_->key({"alt+s"});
  expectCommand(gtk_test::ID_SMALL);
  const Window box = expectDialog("avishow");
  // Moving the owner reports a geometry change, which throws.
  session_->moveWindow(window_, 40, 30);
  EXPECT_TRUE(session_->waitForWindowGone(box)) << "the message box stays";
  EXPECT_EQ(expectLine("exception"), "exception thrown during modal");
  EXPECT_EQ(program_->waitForExit(session_->timeout()), 3) << "exit status";
  for (const std::string& line : program_->lines()) {
    EXPECT_NE(line.rfind("messagebox", 0), 0U) << "the box returned as if answered: " << line;
  }
}

}  // namespace
