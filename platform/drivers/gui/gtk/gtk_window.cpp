#include "platform/drivers/gui/gtk/gtk_window.h"

#include <algorithm>

#include "platform/drivers/gui/gtk/callback_boundary.h"
#include "platform/drivers/gui/gtk/icon_pixbuf.h"

namespace platform::gui::gtk {

GtkDriverWindow::GtkDriverWindow(const WindowSpec& spec, ContextWatch& context)
    : context_(context),
      pixels_(spec.pixels),
      events_(spec.events),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      area_(gtk_drawing_area_new()) {
  context_.stirred();
  gtk_window_set_title(GTK_WINDOW(window_), "");
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  if (spec.icon) setIcons(*spec.icon);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  if (spec.accelerators) keys_ = std::make_unique<AcceleratorKeys>(*spec.accelerators, events_);
  if (spec.menu) {
    menuBar_ = std::make_unique<MenuBar>(*spec.menu, keys_.get(), events_);
    GtkWidget* bar = menuBar_->widget();
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    // Measured, never assumed: the theme decides the bar's height.
    gtk_widget_show_all(bar);
    gtk_widget_get_preferred_height(bar, nullptr, &menuBarHeight_);
  }
  if (keys_) {
    keys_->bindTheRest();
    gtk_window_add_accel_group(GTK_WINDOW(window_), keys_->group());
  }
  gtk_box_pack_start(GTK_BOX(column), area_, TRUE, TRUE, 0);
  if (pixels_) gtk_widget_set_size_request(area_, pixels_->width, pixels_->height);
  gtk_widget_show_all(column);

  g_signal_connect(area_, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(onMap), this);
  g_object_set_data(G_OBJECT(window_), kSelfKey, this);
  offerOnlyWhatFits();
  followVisibility();
  if (spec.visible) show();
}

GtkDriverWindow* GtkDriverWindow::of(GdkWindow* native) {
  gpointer widget = nullptr;
  if (native) gdk_window_get_user_data(native, &widget);
  if (!widget || !GTK_IS_WINDOW(widget)) return nullptr;
  return static_cast<GtkDriverWindow*>(g_object_get_data(G_OBJECT(widget), kSelfKey));
}

void GtkDriverWindow::offerOnlyWhatFits() {
  // The window manager reads these once the X window exists: no maximise
  // and no resize for a window that cannot grow, in its buttons and menu.
  gtk_widget_realize(window_);
  GdkWindow* native = gtk_widget_get_window(window_);
  gdk_window_set_functions(native, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      native, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE));
}

GtkDriverWindow::~GtkDriverWindow() {
  context_.stirred();
  dropTarget_.reset();  // it lets go of the window first
  gtk_widget_destroy(window_);
}

void GtkDriverWindow::setIcons(const resources::Icon& icon) {
  GList* list = nullptr;
  for (const resources::IconImage& image : icon.images) {
    list = g_list_append(list, iconPixbuf(image));
  }
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  g_list_free_full(list, g_object_unref);
}

RECT GtkDriverWindow::outerRect() const {
  // Asked twice a pass: what the server last said, while the window is mapped.
  if (mapped_ && reported_) return *reported_;
  GdkWindow* native = gtk_widget_get_window(window_);
  if (native && gtk_widget_get_mapped(window_)) {
    if (reported_) return *reported_;
    // Shown, but the server has not answered yet: what GDK holds.
    int x = 0;
    int y = 0;
    gdk_window_get_position(native, &x, &y);
    return {x, y, x + gdk_window_get_width(native), y + gdk_window_get_height(native)};
  }
  // Not shown yet: where it was asked to go, at the size it asks for.
  GtkRequisition size;
  gtk_widget_get_preferred_size(window_, nullptr, &size);
  return {requestedOrigin_.x, requestedOrigin_.y, requestedOrigin_.x + size.width,
          requestedOrigin_.y + size.height};
}

void GtkDriverWindow::place(int x, int y, int width, int height, bool show) {
  context_.stirred();
  requestedOrigin_ = {x, y};
  placed_ = true;
  // A window that cannot be resized takes its natural size: size the
  // drawing area so that, with the bar above it, the window has this size.
  gtk_widget_set_size_request(area_, std::max(width, 1), std::max(height - menuBarHeight_, 1));
  gtk_window_move(GTK_WINDOW(window_), x, y);
  gtk_window_resize(GTK_WINDOW(window_), std::max(width, 1), std::max(height, 1));
  if (show || visible_) this->show();
}

void GtkDriverWindow::show() {
  context_.stirred();
  visible_ = true;
  if (placed_) gtk_widget_show(window_);
}

void GtkDriverWindow::acceptDrops(bool accept) {
  context_.stirred();
  if (!accept) {
    dropTarget_.reset();
  } else if (!dropTarget_) {
    dropTarget_ = std::make_unique<DropTarget>(window_, events_);
  }
}

void GtkDriverWindow::closeMenus() {
  if (menuBar_) menuBar_->close();
}

void GtkDriverWindow::invalidate() {
  context_.stirred();
  putLastPicture_ = !awaitsRepaint() && putThroughSharedMemory();
  if (!putLastPicture_) gtk_widget_queue_draw(area_);
}

bool GtkDriverWindow::awaitsRepaint() const {
  GdkWindow* native = gtk_widget_get_window(window_);
  // What GTK has been told needs painting: taken to look at, then given back.
  if (cairo_region_t* pending = gdk_window_get_update_area(native)) {
    gdk_window_invalidate_region(native, pending, TRUE);
    cairo_region_destroy(pending);
    return true;
  }
  // What the server has told us and GTK has not read yet.
  struct Search {
    Window window;
    bool found = false;
  } search{GDK_WINDOW_XID(native)};
  XEvent unused;
  XCheckIfEvent(
      GDK_WINDOW_XDISPLAY(native), &unused,
      [](Display*, XEvent* event, XPointer argument) -> Bool {
        auto* search = reinterpret_cast<Search*>(argument);
        search->found |= event->type == Expose && event->xexpose.window == search->window;
        return False;  // leaves every event in the queue
      },
      reinterpret_cast<XPointer>(&search));
  return search.found;
}

bool GtkDriverWindow::putThroughSharedMemory() {
  if (sharingRefused_ || !pixels_ || !gtk_widget_get_mapped(area_)) return false;
  // The area's own GDK window lies in the top-level X window, where GTK
  // paints the area too: the picture goes there, in the area's place.
  GdkWindow* area = gtk_widget_get_window(area_);
  GdkWindow* native = gtk_widget_get_window(window_);
  if (gdk_window_get_parent(area) != native) return false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_geometry(area, &x, &y, &width, &height);
  // While the window changes size GTK paints what the pixels leave bare.
  if (pixels_->width != width || pixels_->height != height ||
      pixels_->xrgb.size() < std::size_t(width) * std::size_t(height)) {
    return false;
  }
  if (!shareImage(width, height)) return false;
  shared_->put(*pixels_, x, y);
  return true;
}

std::shared_ptr<PixelMemory> GtkDriverWindow::sharedPixels(int width, int height) {
  if (!shareImage(width, height) || !shared_->holdsXrgb()) return nullptr;
  return shared_;
}

bool GtkDriverWindow::shareImage(int width, int height) {
  if (sharingRefused_ || width <= 0 || height <= 0) return false;
  if (shared_ && shared_->width() == width && shared_->height() == height) return true;
  shared_.reset();
  shared_ = SharedImage::create(gtk_widget_get_window(window_), width, height);
  sharingRefused_ = !shared_;
  return !sharingRefused_;
}

void GtkDriverWindow::paint(cairo_t* cr) const {
  const int areaWidth = gtk_widget_get_allocated_width(area_);
  const int areaHeight = gtk_widget_get_allocated_height(area_);
  const bool whole = pixels_ && pixels_->width >= areaWidth && pixels_->height >= areaHeight;
  if (!whole) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  if (!pixels_ || pixels_->width <= 0 || pixels_->height <= 0 ||
      pixels_->xrgb.size() < static_cast<std::size_t>(pixels_->width) * pixels_->height) {
    return;
  }
  // Cairo's RGB24 is one native-endian 0x00RRGGBB word per pixel, as the
  // core keeps them; the surface only borrows the words for this paint.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels_->xrgb.data()),
      CAIRO_FORMAT_RGB24, pixels_->width, pixels_->height, pixels_->width * 4);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_rectangle(cr, 0, 0, pixels_->width, pixels_->height);
  cairo_fill(cr);
  cairo_surface_destroy(image);
}

gboolean GtkDriverWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  atCallbackBoundary([&] { static_cast<GtkDriverWindow*>(self)->paint(cr); });
  return TRUE;
}

gboolean GtkDriverWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The core decides: it destroys the window through its own teardown.
  atCallbackBoundary([&] {
    if (auto* events = static_cast<GtkDriverWindow*>(self)->events_) events->closeRequested();
  });
  return TRUE;
}

void GtkDriverWindow::reportGeometry() {
  if (events_) events_->geometryChanged();
}

gboolean GtkDriverWindow::onConfigure(GtkWidget*, GdkEvent* event, gpointer self) {
  atCallbackBoundary([&] {
    auto* window = static_cast<GtkDriverWindow*>(self);
    // GDK gives a top-level window's own origin on the screen, whether the
    // event came from the server or from a window manager.
    const GdkEventConfigure& c = event->configure;
    window->reported_ = RECT{c.x, c.y, c.x + c.width, c.y + c.height};
    window->reportGeometry();
  });
  return FALSE;
}

gboolean GtkDriverWindow::onMap(GtkWidget*, GdkEvent*, gpointer self) {
  atCallbackBoundary([&] {
    auto* window = static_cast<GtkDriverWindow*>(self);
    window->mapped_ = true;
    // A window mapped where it was created gets no configure event: ask
    // once. The client window's own origin: the manager's frame lies outside.
    GdkWindow* native = gtk_widget_get_window(window->window_);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(native, &x, &y);
    window->reported_ =
        RECT{x, y, x + gdk_window_get_width(native), y + gdk_window_get_height(native)};
    window->reportGeometry();
  });
  return FALSE;
}

void GtkDriverWindow::followVisibility() {
  g_signal_connect(window_, "unmap-event", G_CALLBACK(onUnmap), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
}

gboolean GtkDriverWindow::onUnmap(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkDriverWindow*>(self)->mapped_ = false;
  return FALSE;
}

gboolean GtkDriverWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkDriverWindow*>(self);
  const bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // A window manager that keeps minimised windows mapped sends no expose
  // when it restores one: repaint what changed meanwhile.
  if (window->minimized_ && !minimized) window->invalidate();
  window->minimized_ = minimized;
  return FALSE;
}

}  // namespace platform::gui::gtk
