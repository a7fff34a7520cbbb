/*
 * Each table entry becomes a GTK key value with modifiers, and then reaches its command by one of
 * two routes: a menu item's "activate" signal, or a closure on the accelerator group. showOn marks
 * the keys it has placed, and bindTheRest binds the unmarked ones, so it has to run after the last
 * showOn or a key would get both routes.
 */
#include "platform/drivers/gui/gtk/accelerator_keys.h"

#include <stdexcept>

#include "platform/drivers/gui/gtk/callback_boundary.h"
#include "platform/drivers/gui/gtk/conversions.h"

namespace platform::gui::gtk {

AcceleratorKeys::AcceleratorKeys(const resources::Accelerators& table, DriverEvents* events)
    : events_(events), group_(gtk_accel_group_new()) {
  for (const resources::AcceleratorKey& key : table.keys) {
    const std::string name = acceleratorName(key);
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(name.c_str(), &keyval, &modifiers);
    if (keyval == 0) {
      // The destructor does not run when a constructor throws, so the group is released here.
      g_object_unref(group_);
      throw std::invalid_argument("GTK knows no key " + name);
    }
    keys_.push_back({keyval, modifiers, key.cmd});
  }
}

AcceleratorKeys::~AcceleratorKeys() { g_object_unref(group_); }

void AcceleratorKeys::showOn(GtkWidget* item, UINT id) {
  for (Key& key : keys_) {
    // The loop goes on after a match, since several keys may share one command.
    if (key.command != id) continue;
    gtk_widget_add_accelerator(item, "activate", group_, key.keyval, key.modifiers, GTK_ACCEL_VISIBLE);
    key.shown = true;
  }
}

void AcceleratorKeys::bindTheRest() {
  for (const Key& key : keys_) {
    if (key.shown) continue;
    // Every Binding has its own heap allocation: the closure keeps its address, which must stay
    // the same when the vector grows.
    bindings_.push_back(std::make_unique<Binding>(Binding{this, key.command}));
    GClosure* closure = g_cclosure_new(G_CALLBACK(onKey), bindings_.back().get(), nullptr);
    gtk_accel_group_connect(group_, key.keyval, key.modifiers, GtkAccelFlags(0), closure);
  }
}

gboolean AcceleratorKeys::onKey(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  const auto* binding = static_cast<Binding*>(data);
  atCallbackBoundary([&] {
    if (binding->keys->events_) binding->keys->events_->commandChosen(binding->command);
  });
  // TRUE tells GTK that the key was handled, so it looks no further.
  return TRUE;
}

}  // namespace platform::gui::gtk
