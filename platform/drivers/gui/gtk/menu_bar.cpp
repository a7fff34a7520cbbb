#include "platform/drivers/gui/gtk/menu_bar.h"

#include "platform/drivers/gui/gtk/callback_boundary.h"
#include "platform/drivers/gui/gtk/conversions.h"

namespace platform::gui::gtk {

using resources::MenuItem;

int measureMenuBarHeight() {
  GtkWidget* bar = g_object_ref_sink(gtk_menu_bar_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_mnemonic("_File"));
  // Hidden widgets ask for no space: the bar must be shown to be measured.
  gtk_widget_show_all(bar);
  int height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &height);
  gtk_widget_destroy(bar);
  g_object_unref(bar);
  return height;
}

MenuBar::MenuBar(const resources::Menu& menu, AcceleratorKeys* keys, DriverEvents* events)
    : events_(events), keys_(keys), bar_(gtk_menu_bar_new()) {
  for (const MenuItem& item : menu.items) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), buildItem(item, true));
  }
}

GtkWidget* MenuBar::buildItem(const MenuItem& item, bool onBar) {
  if (item.kind == MenuItem::Kind::Separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(mnemonicLabel(item.text).c_str());
  if (item.kind == MenuItem::Kind::Popup) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildPopup(item.items));
    return widget;
  }
  if (keys_) keys_->showOn(widget, item.id);
  Command* command = bind(item.id);
  // The keyboard (Return on the selected item, its access key) and clicks
  // inside pop-ups arrive as "activate".
  g_signal_connect(widget, "activate", G_CALLBACK(onActivate), command);
  if (onBar) {
    // A click on a command of an inactive bar only selects it in GTK, so
    // the release inside the item is taken here; it then never reaches the
    // bar, which would otherwise activate on a slow click as well.
    g_signal_connect(widget, "button-release-event", G_CALLBACK(onBarItemRelease), command);
  }
  return widget;
}

GtkWidget* MenuBar::buildPopup(const std::vector<MenuItem>& items) {
  GtkWidget* popup = gtk_menu_new();
  for (const MenuItem& item : items) {
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), buildItem(item, false));
  }
  return popup;
}

void MenuBar::close() { gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar_)); }

MenuBar::Command* MenuBar::bind(UINT id) {
  commands_.push_back(std::make_unique<Command>(Command{this, id}));
  return commands_.back().get();
}

void MenuBar::choose(UINT id) {
  if (events_) events_->commandChosen(id);
}

void MenuBar::onActivate(GtkMenuItem*, gpointer data) {
  const auto* command = static_cast<Command*>(data);
  atCallbackBoundary([&] { command->bar->choose(command->id); });
}

gboolean MenuBar::onBarItemRelease(GtkWidget* item, GdkEventButton* event, gpointer data) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // Outside the item the bar decides, as for a drag that ends elsewhere.
  // Root coordinates, since the event's window may be the item's own input
  // window or the bar's.
  GtkAllocation bounds;
  gtk_widget_get_allocation(item, &bounds);
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(item), &originX, &originY);
  const double x = event->x_root - (originX + bounds.x);
  const double y = event->y_root - (originY + bounds.y);
  if (x < 0 || y < 0 || x >= bounds.width || y >= bounds.height) return FALSE;
  const auto* command = static_cast<Command*>(data);
  // Deactivate first, so that the bar's grab is gone before the command
  // runs (it may open a modal dialog).
  command->bar->close();
  atCallbackBoundary([&] { command->bar->choose(command->id); });
  return TRUE;
}

}  // namespace platform::gui::gtk
