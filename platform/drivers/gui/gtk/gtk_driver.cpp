#include "platform/drivers/gui/gtk/gtk_driver.h"

#include <errno.h>  // program_invocation_short_name
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/drivers/gui/gtk/context_watch.h"
#include "platform/drivers/gui/gtk/conversions.h"
#include "platform/drivers/gui/gtk/gtk_window.h"
#include "platform/drivers/gui/gtk/modal_dialogs.h"

namespace platform::gui {
namespace {

using gtk::GtkDriverWindow;

// An environment variable set for as long as the object lives, then as it was.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value, 1);
  }
  ~ScopedSetting() {
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// Standard error is all a user without a display sees: say why in plain
// words before the program's own message, and how to run anyway.
void sayNoDisplay() {
  const char* display = std::getenv("DISPLAY");
  const std::string which = display && *display ? "DISPLAY=\"" + std::string(display) + "\"" : "DISPLAY is not set";
  std::fprintf(stderr,
               "%s: no X display could be opened (%s); set DISPLAY to a running X server, or run %s under xvfb-run\n",
               program_invocation_short_name, which.c_str(), program_invocation_short_name);
}

// GTK drops a window manager's close request for a window while an open
// menu holds the grab; the menu closes first, and the request then reaches
// the window as usual.
void handleEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE) {
    if (GtkDriverWindow* window = GtkDriverWindow::of(event->any.window)) window->closeMenus();
  }
  gtk_main_do_event(event);
}

GtkWindow* nativeOf(DriverWindow* owner) {
  // Every window this driver hands out is its own.
  return owner ? static_cast<GtkDriverWindow*>(owner)->native() : nullptr;
}

class GtkDriver final : public Driver {
 public:
  const char* name() const override { return "gtk"; }

  bool open() override {
    g_set_prgname(program_invocation_short_name);
    // Windows are placed in screen coordinates and the screen is read back
    // through X: only the X11 backend offers both.
    gdk_set_allowed_backends("x11");
    // We draw with cairo alone: keep GDK from loading OpenGL (a software
    // renderer of some 44 MB) to choose visuals for it. GDK reads the
    // setting once, in gtk_init; our children do not inherit it.
    {
      const ScopedSetting noOpenGl("GDK_GL", "disable");
      if (gtk_init_check(nullptr, nullptr)) display_ = gdk_display_get_default();
    }
    if (!display_) {
      sayNoDisplay();
      return false;
    }
    // Desktops match a window to its desktop entry and icon by its class:
    // the program's name in both parts (GTK would capitalise the second).
    gdk_set_program_class(program_invocation_short_name);
    gdk_event_handler_set(&handleEvent, nullptr, nullptr);
    context_.emplace();
    return true;
  }

  PixelFormat displayFormat() const override {
    GdkVisual* visual = gdk_screen_get_system_visual(gdk_display_get_default_screen(display_));
    return gtk::pixelFormatForDepth(gdk_visual_get_depth(visual));
  }

  int screenWidth() const override {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    return DisplayWidth(x, DefaultScreen(x));
  }

  int screenHeight() const override {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    return DisplayHeight(x, DefaultScreen(x));
  }

  int menuBarHeight() const override {
    if (menuBarHeight_ < 0) {
      context_->stirred();
      menuBarHeight_ = gtk::measureMenuBarHeight();
    }
    return menuBarHeight_;
  }

  std::unique_ptr<DriverWindow> createWindow(const WindowSpec& spec) override {
    if (!display_) return nullptr;
    return std::make_unique<GtkDriverWindow>(spec, *context_);
  }

  // A wake-up counts as pending until the next iterate, so that one that
  // arrives between pending() and a blocking iterate() is not lost (a
  // pending() check may already have consumed GLib's own wake-up signal).
  bool pending() override { return woken_.load() || context_->pending(); }

  void iterate(bool block) override {
    const bool woken = woken_.exchange(false);
    g_main_context_iteration(nullptr, block && !woken);
    context_->stirred();
  }

  void wakeUp() override {
    woken_.store(true);
    g_main_context_wakeup(nullptr);
  }

  int messageBox(DriverWindow* owner, const std::string& text,
                 const std::string& caption) override {
    return thenHearExposures(gtk::runMessageBox(nativeOf(owner), text, caption));
  }

  int runDialog(DriverWindow* owner, const resources::Dialog& dialog) override {
    return thenHearExposures(gtk::runTemplateDialog(nativeOf(owner), dialog));
  }

  std::optional<std::string> chooseFile(DriverWindow* owner, const FileDialogSpec& spec) override {
    return thenHearExposures(gtk::runOpenDialog(nativeOf(owner), spec));
  }

 private:
  // A dialog that went exposed what it covered: a round trip brings the
  // server's word of that before the next picture, which then waits for
  // GTK's repaint of it (GtkDriverWindow::awaitsRepaint).
  template <typename Answer>
  Answer thenHearExposures(Answer answer) {
    context_->stirred();
    gdk_display_sync(display_);
    return answer;
  }

  GdkDisplay* display_ = nullptr;
  // Mutable: measuring the menu bar makes widgets.
  mutable std::optional<gtk::ContextWatch> context_;
  mutable int menuBarHeight_ = -1;
  std::atomic<bool> woken_{false};
};

}  // namespace

std::unique_ptr<Driver> makeGtkDriver() { return std::make_unique<GtkDriver>(); }

}  // namespace platform::gui
