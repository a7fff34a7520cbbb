// A program on the gtk driver alone, for the tests under Xvfb to drive:
// it opens a window with the test menu, reports on standard output what
// the driver tells it, and answers each command as the application would
// (Open: the file chooser; About: the dialog; Small: a message box; Blown:
// a new picture, then more as the application's passes draw them, saying
// how they reached the screen; Exit: ends with status 0).
//   --throw-during-modal  a geometry change while a modal dialog runs throws
//   --place-late          the loop runs for a while between creating the
//                         window and placing it, as a program's set-up may
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/drivers/gui/gtk/gtk_driver.h"
#include "platform/drivers/gui/gtk/gtk_window.h"
#include "platform/win32/deferred_exception.h"
#include "tests/platform/drivers/gui/gtk/test_window_resources.h"

namespace {

using namespace platform::gui;

void report(const char* format, auto... values) {
  std::printf(format, values...);
  std::printf("\n");
  std::fflush(stdout);
}

// Runs body with the flag raised.
template <typename Body>
auto withFlag(bool& flag, Body body) {
  flag = true;
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{flag};
  return body();
}

class TestProgram final : public DriverEvents {
 public:
  struct Options {
    bool throwDuringModal = false;
    bool placeLate = false;
  };

  TestProgram(Driver& driver, Options options) : driver_(driver), options_(options) {}

  int run() {
    const PixelFormat format = driver_.displayFormat();
    report("format %u %x %x %x", format.bitsPerPixel, format.redMask, format.greenMask,
           format.blueMask);
    report("screen %d %d", driver_.screenWidth(), driver_.screenHeight());
    report("menubar %d", driver_.menuBarHeight());
    window_ = driver_.createWindow({&menu_, &accelerators_, &icon_, true, &pixels_, this});
    if (!window_) return 2;
    paint(false);
    if (options_.placeLate) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (std::chrono::steady_clock::now() < until) {
        driver_.iterate(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    window_->place(0, 0, 512, 384, true);
    while (!quit_) {
      driver_.iterate(!driver_.pending());
      if (std::exception_ptr error = platform::takeDeferredException()) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          report("exception %s", e.what());
          return 3;
        }
      }
    }
    return 0;
  }

  void commandChosen(UINT id) override {
    report("command %u", id);
    switch (id) {
      case gtk_test::ID_FILE_OPEN: {
        FileDialogSpec spec{"Open", {{"Video - Files (*.avi)", {"*.avi"}}}, "avi", "", "", true, true};
        const auto path = withFlag(inModal_, [&] { return driver_.chooseFile(window_.get(), spec); });
        report("open %s", path ? path->c_str() : "cancelled");
        break;
      }
      case gtk_test::ID_ABOUT:
        report("dialog %d", withFlag(inModal_, [&] { return driver_.runDialog(window_.get(), about_); }));
        break;
      case gtk_test::ID_SMALL:
        report("messagebox %d", withFlag(inModal_, [&] {
                 return driver_.messageBox(window_.get(), "Small chosen", "avishow");
               }));
        break;
      case gtk_test::ID_BLOWN:
        paint(true);
        report("blown");
        followPictures();
        break;
      case gtk_test::ID_APP_EXIT:
        window_.reset();
        quit_ = true;
        break;
    }
  }

  void filesDropped(std::vector<std::string> paths) override {
    for (const std::string& path : paths) report("dropped %s", path.c_str());
  }

  void closeRequested() override {
    report("close requested");
    window_.reset();
    quit_ = true;
  }

  void geometryChanged() override {
    if (!window_) return;
    if (inModal_ && options_.throwDuringModal) throw std::runtime_error("thrown during modal");
    const RECT outer = window_->outerRect();
    const int menu = window_->menuBarHeight();
    if (std::memcmp(&outer, &reported_, sizeof outer) == 0 && menu == reportedMenu_) return;
    reported_ = outer;
    reportedMenu_ = menu;
    report("geometry %d %d %d %d menu %d", outer.left, outer.top, outer.right, outer.bottom, menu);
    // The drawing area's size follows the window's.
    resizePixels(outer.right - outer.left, outer.bottom - outer.top - menu);
  }

 private:
  void resizePixels(int width, int height) {
    if (width <= 0 || height <= 0 || (width == pixels_.width && height == pixels_.height)) return;
    // In the driver's memory where it has some, as the window system keeps them.
    pixels_ = blackPixels(width, height, window_->sharedPixels(width, height));
    paint(blown_);
  }

  // A new picture every 20 ms, until one goes onto the screen through
  // shared memory or a second has passed; reports which. The first may
  // wait for GTK's repaint of the menu bar that was just used.
  void followPictures() {
    passesLeft_ = 50;
    g_timeout_add(
        20, [](gpointer self) -> gboolean { return static_cast<TestProgram*>(self)->nextPass(); }, this);
  }

  gboolean nextPass() {
    if (!window_) return G_SOURCE_REMOVE;
    paint(blown_);
    const bool shared = static_cast<gtk::GtkDriverWindow&>(*window_).putsThroughSharedMemory();
    if (!shared && --passesLeft_ > 0) return G_SOURCE_CONTINUE;
    report("pictures %s", shared ? "through shared memory" : "by GTK paints");
    return G_SOURCE_REMOVE;
  }

  void paint(bool blown) {
    blown_ = blown;
    if (pixels_.width == 0) return resizePixels(512, 384 - driver_.menuBarHeight());
    pixels_.prepareToChange();
    for (int y = 0; y < pixels_.height; ++y) {
      for (int x = 0; x < pixels_.width; ++x) {
        pixels_.xrgb[static_cast<std::size_t>(y) * pixels_.width + x] =
            gtk_test::blockColour(x, y, blown);
      }
    }
    if (window_) window_->invalidate();
  }

  Driver& driver_;
  const Options options_;
  const resources::Menu menu_ = gtk_test::testMenu();
  const resources::Accelerators accelerators_ = gtk_test::testAccelerators();
  const resources::Icon icon_ = gtk_test::testIcon();
  const resources::Dialog about_ = gtk_test::testAboutBox();
  WindowPixels pixels_;
  std::unique_ptr<DriverWindow> window_;
  RECT reported_{-1, -1, -1, -1};
  int reportedMenu_ = -1;
  bool blown_ = false;
  int passesLeft_ = 0;
  bool inModal_ = false;
  bool quit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  TestProgram::Options options;
  for (int i = 1; i < argc; ++i) {
    options.throwDuringModal |= std::strcmp(argv[i], "--throw-during-modal") == 0;
    options.placeLate |= std::strcmp(argv[i], "--place-late") == 0;
  }
  std::unique_ptr<Driver> driver = makeGtkDriver();
  if (!driver->open()) {
    std::fprintf(stderr, "driver_test_program: no display\n");
    return 2;
  }
  return TestProgram(*driver, options).run();
}
