// The driver's modal dialogs. Each runs a nested loop (runModal) and is
// destroyed before it returns; a null owner gives a dialog of its own.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/gui/gui_driver.h"

namespace platform::gui::gtk {

// Destroys a dialog on every way out of the function that runs it.
class ScopedDialog {
 public:
  explicit ScopedDialog(GtkWidget* dialog) : dialog_(dialog) {}
  ~ScopedDialog() { gtk_widget_destroy(dialog_); }
  ScopedDialog(const ScopedDialog&) = delete;
  ScopedDialog& operator=(const ScopedDialog&) = delete;
  GtkWidget* widget() const { return dialog_; }
  GtkDialog* dialog() const { return GTK_DIALOG(dialog_); }
  GtkWindow* window() const { return GTK_WINDOW(dialog_); }

 private:
  GtkWidget* dialog_;
};

// A message box with the OK button alone; Return closes it. Returns IDOK.
int runMessageBox(GtkWindow* owner, const std::string& text, const std::string& caption);

// A dialog from its template; IDOK or IDCANCEL (Escape, the close button).
int runTemplateDialog(GtkWindow* owner, const resources::Dialog& dialog);

// The Open dialog: the chosen file's absolute path, or nothing.
std::optional<std::string> runOpenDialog(GtkWindow* owner, const FileDialogSpec& spec);

}  // namespace platform::gui::gtk
