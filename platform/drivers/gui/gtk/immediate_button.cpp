/*
 * Derives a widget class from GtkButton whose activate handler emits the click directly, and
 * builds labelled buttons of it, standing alone or as a dialog's action widgets.
 */
#include "platform/drivers/gui/gtk/immediate_button.h"

namespace platform::gui::gtk {
namespace {

struct AvishowImmediateButton {
  GtkButton parent;
};

struct AvishowImmediateButtonClass {
  GtkButtonClass parent;
};

G_DEFINE_TYPE(AvishowImmediateButton, avishow_immediate_button, GTK_TYPE_BUTTON)

void clickAtOnce(GtkButton* button) {
  if (gtk_widget_is_sensitive(GTK_WIDGET(button))) gtk_button_clicked(button);
}

void avishow_immediate_button_class_init(AvishowImmediateButtonClass* buttonClass) {
  // Replaces the inherited handler for this class alone; other GtkButtons keep theirs.
  GTK_BUTTON_CLASS(buttonClass)->activate = clickAtOnce;
}

void avishow_immediate_button_init(AvishowImmediateButton*) {}

}  // namespace

GtkWidget* newImmediateButton(const char* mnemonicLabel) {
  return GTK_WIDGET(g_object_new(avishow_immediate_button_get_type(), "label", mnemonicLabel,
                                 "use-underline", TRUE, nullptr));
}

GtkWidget* addImmediateButton(GtkDialog* dialog, const char* mnemonicLabel, int response) {
  GtkWidget* button = newImmediateButton(mnemonicLabel);
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_show(button);
  // The dialog connects itself to the button's clicked signal, so an activation ends up as
  // `response`.
  gtk_dialog_add_action_widget(dialog, button, response);
  return button;
}

}  // namespace platform::gui::gtk
