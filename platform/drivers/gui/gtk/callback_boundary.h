// Exceptions never unwind through GLib: every GTK callback of the driver
// runs its body through atCallbackBoundary. Outside a modal dialog the
// exception is deferred for the UI thread's message loop; inside one it ends
// the innermost dialog at once and runModal rethrows it to the dialog's caller.
#pragma once

#include <gtk/gtk.h>

#include <exception>

namespace platform::gui::gtk {

void keepCallbackException(std::exception_ptr error) noexcept;

template <typename Body>
void atCallbackBoundary(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    keepCallbackException(std::current_exception());
  }
}

// Runs `dialog` as a modal dialog in a nested loop and returns its response;
// rethrows an exception that a callback kept while it ran.
int runModal(GtkDialog* dialog);

}  // namespace platform::gui::gtk
