// A window's accelerator table as a GtkAccelGroup: each key chooses its
// command, reported once through DriverEvents::commandChosen, also while
// the menu is closed. A key whose command has a menu item activates that
// item, and GTK shows the key beside it.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "afxres.h"
#include "platform/gui/gui_driver.h"

namespace platform::gui::gtk {

class AcceleratorKeys {
 public:
  // Throws std::invalid_argument for a key that GTK has no name for.
  AcceleratorKeys(const resources::Accelerators& table, DriverEvents* events);
  ~AcceleratorKeys();
  AcceleratorKeys(const AcceleratorKeys&) = delete;
  AcceleratorKeys& operator=(const AcceleratorKeys&) = delete;

  // For the window to add.
  GtkAccelGroup* group() const { return group_; }
  // The keys of command `id` activate this menu item and show beside it.
  void showOn(GtkWidget* item, UINT id);
  // Once the menu is built: the keys of commands that no item shows choose
  // their commands themselves.
  void bindTheRest();

 private:
  struct Key {
    guint keyval;
    GdkModifierType modifiers;
    UINT command;
    bool shown = false;
  };
  struct Binding {
    AcceleratorKeys* keys;
    UINT command;
  };

  static gboolean onKey(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer binding);

  DriverEvents* events_;
  GtkAccelGroup* group_;
  std::vector<Key> keys_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace platform::gui::gtk
