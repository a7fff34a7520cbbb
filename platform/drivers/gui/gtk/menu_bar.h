// A GtkMenuBar built from a menu template. Every command reports itself
// once through DriverEvents::commandChosen, by mouse or keyboard, also by
// the window's accelerator keys, which show beside their items.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "afxres.h"
#include "platform/drivers/gui/gtk/accelerator_keys.h"
#include "platform/gui/gui_driver.h"

namespace platform::gui::gtk {

// The height of a one-line menu bar in the current theme.
int measureMenuBarHeight();

class MenuBar {
 public:
  // `keys` (may be null) outlives the bar.
  MenuBar(const resources::Menu& menu, AcceleratorKeys* keys, DriverEvents* events);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // The bar; its owner packs it (a floating reference until then).
  GtkWidget* widget() const { return bar_; }
  // Closes an open menu and leaves the bar inactive, as Escape would.
  void close();

 private:
  struct Command {
    MenuBar* bar;
    UINT id;
  };

  GtkWidget* buildItem(const resources::MenuItem& item, bool onBar);
  GtkWidget* buildPopup(const std::vector<resources::MenuItem>& items);
  Command* bind(UINT id);
  void choose(UINT id);

  static void onActivate(GtkMenuItem* item, gpointer command);
  static gboolean onBarItemRelease(GtkWidget* item, GdkEventButton* event, gpointer command);

  DriverEvents* events_;
  AcceleratorKeys* keys_;
  GtkWidget* bar_;
  std::vector<std::unique_ptr<Command>> commands_;
};

}  // namespace platform::gui::gtk
