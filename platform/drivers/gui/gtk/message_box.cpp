/*
 * Shows a text in a modal dialog with one button and returns once its nested loop has ended.
 */
#include "platform/drivers/gui/gtk/callback_boundary.h"
#include "platform/drivers/gui/gtk/immediate_button.h"
#include "platform/drivers/gui/gtk/modal_dialogs.h"

namespace platform::gui::gtk {

int runMessageBox(GtkWindow* owner, const std::string& text, const std::string& caption) {
  // Passed through "%s", so that a percent sign in the text is not read as a format.
  ScopedDialog box(gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_NONE, "%s", text.c_str()));
  gtk_window_set_title(box.window(), caption.c_str());
  addImmediateButton(box.dialog(), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(box.dialog(), GTK_RESPONSE_OK);
  runModal(box.dialog());
  return IDOK;
}

}  // namespace platform::gui::gtk
