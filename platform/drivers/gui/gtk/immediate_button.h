// Push buttons that answer keyboard activation (Return, Space, Alt and the
// mnemonic, a dialog's default) at once. GTK's own button first shows itself
// pressed for a quarter of a second and only then reports the click, which
// holds a dialog, and what the user asked of it, back for that long.
#pragma once

#include <gtk/gtk.h>

namespace platform::gui::gtk {

// A button labelled with `mnemonicLabel` ("_Open": Alt+O presses it).
GtkWidget* newImmediateButton(const char* mnemonicLabel);

// Such a button at the end of the dialog's buttons, answering `response`
// and able to be the default, as gtk_dialog_add_button adds its own.
GtkWidget* addImmediateButton(GtkDialog* dialog, const char* mnemonicLabel, int response);

}  // namespace platform::gui::gtk
