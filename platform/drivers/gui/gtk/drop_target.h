// A window taking files dropped from a file manager: a drag that offers a
// list of URIs (text/uri-list) is accepted as a copy; on the drop, the list's
// local files are reported through DriverEvents::filesDropped. A drag of
// anything else, a list without a local file, and any drag while a modal
// dialog or a menu holds the input, are refused.
#pragma once

#include <gtk/gtk.h>

#include "platform/gui/gui_driver.h"

namespace platform::gui::gtk {

class DropTarget {
 public:
  // The widget must outlive the object.
  DropTarget(GtkWidget* widget, DriverEvents* events);
  ~DropTarget();
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

 private:
  // Whether the drag can drop here now: what it offers, and no grab elsewhere.
  bool takes(GdkDragContext* context) const;

  static gboolean onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static gboolean onDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void onData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                     guint time, gpointer self);

  GtkWidget* widget_;
  DriverEvents* events_;
  gulong handlers_[3];
};

}  // namespace platform::gui::gtk
