/*
 * Handles a file drag from first motion to finish through three signal handlers on one widget.
 * onMotion tells the source whether a drop would be accepted; onDrop asks the same question again
 * and either ends the drag or requests the data. The data comes back through onData, which reports
 * the paths and then ends the drag itself.
 */
#include "platform/drivers/gui/gtk/drop_target.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/drivers/gui/gtk/callback_boundary.h"

namespace platform::gui::gtk {
namespace {

// The cast is there because GTK declares the target name as a non-const gchar*.
GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};

// The paths of the list's local files, in order; other URIs are left out.
std::vector<std::string> localFiles(GtkSelectionData* data) {
  std::vector<std::string> paths;
  const std::unique_ptr<gchar*, decltype(&g_strfreev)> uris(gtk_selection_data_get_uris(data), g_strfreev);
  // The list is null when the selection holds no URIs; the loop then ends at once and no path is
  // returned.
  for (gchar** uri = uris.get(); uri && *uri; ++uri) {
    const std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(*uri, nullptr, nullptr), g_free);
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

}  // namespace

DropTarget::DropTarget(GtkWidget* widget, DriverEvents* events) : widget_(widget), events_(events) {
  // Our own motion and drop: no highlight drawn over the picture, and no
  // drop taken while a modal dialog is up, as a disabled owner takes none.
  gtk_drag_dest_set(widget_, GtkDestDefaults(0), &uriList, 1, GDK_ACTION_COPY);
  handlers_[0] = g_signal_connect(widget_, "drag-motion", G_CALLBACK(onMotion), this);
  handlers_[1] = g_signal_connect(widget_, "drag-drop", G_CALLBACK(onDrop), this);
  handlers_[2] = g_signal_connect(widget_, "drag-data-received", G_CALLBACK(onData), this);
}

DropTarget::~DropTarget() {
  // The handlers hold a plain pointer to this object, so they must be gone before it is.
  for (gulong handler : handlers_) g_signal_handler_disconnect(widget_, handler);
  gtk_drag_dest_unset(widget_);
}

bool DropTarget::takes(GdkDragContext* context) const {
  GtkWidget* grab = gtk_grab_get_current();
  // A grab inside this widget's own window does not refuse the drag; only one under another
  // toplevel, such as a dialog's, does.
  if (grab && gtk_widget_get_toplevel(grab) != gtk_widget_get_toplevel(widget_)) return false;
  return gtk_drag_dest_find_target(widget_, context, nullptr) != GDK_NONE;
}

gboolean DropTarget::onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  const bool takes = static_cast<DropTarget*>(self)->takes(context);
  // A handler that returns TRUE has to give the status itself; action 0 is the refusal.
  gdk_drag_status(context, takes ? GDK_ACTION_COPY : GdkDragAction(0), time);
  return TRUE;
}

gboolean DropTarget::onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                            gpointer self) {
  // Asked again because a grab may have begun since the last motion.
  if (!static_cast<DropTarget*>(self)->takes(context)) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  gtk_drag_get_data(widget, context, gtk_drag_dest_find_target(widget, context, nullptr), time);
  return TRUE;
}

void DropTarget::onData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint time, gpointer self) {
  // Lives outside the body so that the finish below can read it even when filesDropped throws.
  bool taken = false;
  atCallbackBoundary([&] {
    std::vector<std::string> paths = localFiles(data);
    taken = !paths.empty();
    auto* events = static_cast<DropTarget*>(self)->events_;
    if (taken && events) events->filesDropped(std::move(paths));
  });
  // Stands after the boundary so that an exception cannot skip it and leave the source waiting.
  // The first FALSE-valued flag after the result means the source is not asked to delete its
  // files, as this is a copy.
  gtk_drag_finish(context, taken, FALSE, time);
}

}  // namespace platform::gui::gtk
