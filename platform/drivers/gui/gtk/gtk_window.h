// A top-level GtkWindow that cannot be resized by the user: a menu bar above
// a drawing area that shows the core's pixels. It is first shown once it has
// been placed, so that it appears where and as large as it will stay; until
// then it is only realised. A new picture goes straight onto the X window
// through shared memory; GTK paints the drawing area only when it is
// exposed, or where memory cannot be shared.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/drivers/gui/gtk/accelerator_keys.h"
#include "platform/drivers/gui/gtk/context_watch.h"
#include "platform/drivers/gui/gtk/drop_target.h"
#include "platform/drivers/gui/gtk/menu_bar.h"
#include "platform/drivers/gui/gtk/shared_image.h"
#include "platform/gui/gui_driver.h"

namespace platform::gui::gtk {

class GtkDriverWindow final : public DriverWindow {
 public:
  // Every call that changes the window tells `context` that GTK was called.
  GtkDriverWindow(const WindowSpec& spec, ContextWatch& context);
  ~GtkDriverWindow() override;
  GtkDriverWindow(const GtkDriverWindow&) = delete;
  GtkDriverWindow& operator=(const GtkDriverWindow&) = delete;

  RECT outerRect() const override;
  int menuBarHeight() const override { return menuBarHeight_; }
  void place(int x, int y, int width, int height, bool show) override;
  void show() override;
  bool visible() const override { return mapped_ && !minimized_; }
  void invalidate() override;
  // The shared segment, where the visual's pixels are the core's words.
  std::shared_ptr<PixelMemory> sharedPixels(int width, int height) override;
  void acceptDrops(bool accept) override;

  GtkWindow* native() const { return GTK_WINDOW(window_); }
  // The driver's window whose toplevel X window this is, or null.
  static GtkDriverWindow* of(GdkWindow* native);
  // Pops down an open menu, releasing its grab.
  void closeMenus();
  // Whether the last new picture went onto the screen through shared
  // memory, not through a GTK paint.
  bool putsThroughSharedMemory() const { return putLastPicture_; }

 private:
  static constexpr const char* kSelfKey = "avishow-driver-window";

  void setIcons(const resources::Icon& icon);
  void offerOnlyWhatFits();
  void paint(cairo_t* cr) const;
  // Puts the pixels onto the drawing area at once; false when they do not
  // fill it or memory cannot be shared with the display.
  bool putThroughSharedMemory();
  // Whether a shared image of this size exists, made if need be.
  bool shareImage(int width, int height);
  // Whether part of the window waits for GTK to repaint it after it was
  // exposed (a dialog over it went): a new picture then goes with that
  // repaint, so that no remains of what covered the window stand beside it.
  bool awaitsRepaint() const;

  static gboolean onDraw(GtkWidget* area, cairo_t* cr, gpointer self);
  static gboolean onDelete(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean onConfigure(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean onMap(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean onUnmap(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean onWindowState(GtkWidget* window, GdkEventWindowState* event, gpointer self);
  void followVisibility();
  void reportGeometry();

  ContextWatch& context_;
  const WindowPixels* pixels_;
  DriverEvents* events_;
  GtkWidget* window_;
  GtkWidget* area_;
  std::unique_ptr<AcceleratorKeys> keys_;  // before the bar, which shows them
  std::unique_ptr<MenuBar> menuBar_;
  std::unique_ptr<DropTarget> dropTarget_;  // while drops are accepted
  // The last one made; the core's pixels may live in it.
  std::shared_ptr<SharedImage> shared_;
  bool sharingRefused_ = false;  // the display shares no memory with us
  bool putLastPicture_ = false;
  int menuBarHeight_ = 0;
  POINT requestedOrigin_{0, 0};
  // The window's own area on the screen as the window system last told
  // it: read once when the window is mapped, then from configure events.
  std::optional<RECT> reported_;
  bool mapped_ = false;
  bool minimized_ = false;
  bool placed_ = false;
  bool visible_ = false;  // asked to show: mapped once placed
};

}  // namespace platform::gui::gtk
