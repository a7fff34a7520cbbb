#include "platform/drivers/gui/gtk/callback_boundary.h"

#include <vector>

#include "platform/win32/deferred_exception.h"

namespace platform::gui::gtk {
namespace {

struct ModalRun {
  GtkDialog* dialog;
  std::exception_ptr error;
};

// Innermost last; the UI thread alone touches it.
std::vector<ModalRun*> modalRuns;

}  // namespace

void keepCallbackException(std::exception_ptr error) noexcept {
  if (modalRuns.empty()) {
    deferException(std::move(error));
    return;
  }
  ModalRun& innermost = *modalRuns.back();
  if (innermost.error) return;  // the first one already ends this dialog
  innermost.error = std::move(error);
  gtk_dialog_response(innermost.dialog, GTK_RESPONSE_NONE);
}

int runModal(GtkDialog* dialog) {
  ModalRun run{dialog, nullptr};
  modalRuns.push_back(&run);
  const int response = gtk_dialog_run(dialog);
  modalRuns.pop_back();
  if (run.error) std::rethrow_exception(run.error);
  return response;
}

}  // namespace platform::gui::gtk
