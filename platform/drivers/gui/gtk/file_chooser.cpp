#include <filesystem>
#include <memory>

#include "platform/drivers/gui/gtk/callback_boundary.h"
#include "platform/drivers/gui/gtk/conversions.h"
#include "platform/drivers/gui/gtk/immediate_button.h"
#include "platform/drivers/gui/gtk/modal_dialogs.h"

namespace platform::gui::gtk {
namespace {

namespace fs = std::filesystem;

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.description.c_str());
    for (const std::string& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(gtkFilter, caseInsensitivePattern(pattern).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, gtkFilter);
  }
}

// A typed name without an extension that names no file gets the default one.
fs::path withDefaultExtension(fs::path path, const std::string& extension) {
  // A folder counts as existing and keeps its name. So does "take.2", whose ".2" already counts as
  // an extension.
  if (extension.empty() || path.has_extension() || fs::exists(path)) return path;
  // Appends to the file name itself, where the / operator would start a new path component: "clip"
  // with "avi" gives "clip.avi".
  path += "." + extension;
  return path;
}

// Takes ownership of a GLib string and frees it even if the copy throws. Null becomes an empty
// string, which the caller can test for.
std::string takeString(gchar* text) {
  std::unique_ptr<gchar, decltype(&g_free)> owned(text, g_free);
  return owned ? std::string(owned.get()) : std::string();
}

// The folder asked for while it exists; else where a relative name would
// be looked up, not "Recent".
std::string startFolder(const FileDialogSpec& spec) {
  std::error_code error;
  if (!spec.initialFolder.empty() && fs::is_directory(spec.initialFolder, error)) {
    return fs::absolute(spec.initialFolder).lexically_normal().string();
  }
  return takeString(g_get_current_dir());
}

// At most three quarters of the work area of the owner's monitor, centred
// on it: GTK's chooser asks for a size of its own that ignores the screen
// (some 1100 x 820 pixels with the default theme), and a window manager
// would squeeze it over the whole screen, while without one its buttons and
// its location field would lie off the screen. A limit, not a size, so that
// a size the chooser remembers from before is kept when it fits.
void fitToScreen(GtkWindow* dialog, GtkWindow* owner) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
  GdkWindow* ownerWindow = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  GdkMonitor* monitor = ownerWindow ? gdk_display_get_monitor_at_window(display, ownerWindow)
                                    : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  GdkGeometry limit{};
  limit.max_width = area.width * 3 / 4;
  limit.max_height = area.height * 3 / 4;
  gtk_window_set_geometry_hints(dialog, nullptr, &limit, GDK_HINT_MAX_SIZE);
  gtk_window_set_position(dialog, GTK_WIN_POS_CENTER);
}

// Why the path cannot be taken, or nothing when it can. A typed path
// bypasses the chooser's own checks and its filter.
std::optional<std::string> refusal(const fs::path& path, const std::string& typed,
                                   const FileDialogSpec& spec) {
  std::error_code error;
  // Requiring the file implies requiring its folder, and the folder is tested first so that the
  // message names the outermost problem. The error_code overloads turn a failed lookup into a
  // refusal instead of an exception.
  if ((spec.pathMustExist || spec.fileMustExist) &&
      !fs::is_directory(path.parent_path(), error)) {
    return typed + "\nThis folder does not exist.\nCheck the name and try again.";
  }
  if (spec.fileMustExist && (!fs::exists(path, error) || fs::is_directory(path, error))) {
    return typed + "\nThis file does not exist.\nCheck the name and try again.";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> runOpenDialog(GtkWindow* owner, const FileDialogSpec& spec) {
  ScopedDialog dialog(gtk_file_chooser_dialog_new(spec.title.c_str(), owner,
                                                  GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  addImmediateButton(dialog.dialog(), "_Cancel", GTK_RESPONSE_CANCEL);
  addImmediateButton(dialog.dialog(), "_Open", GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog.widget());
  gtk_dialog_set_default_response(dialog.dialog(), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  addFilters(chooser, spec.filters);
  gtk_file_chooser_set_current_folder(chooser, startFolder(spec).c_str());
  fitToScreen(dialog.window(), owner);
  if (!spec.initialName.empty()) {
    gtk_file_chooser_set_filename(chooser, fs::absolute(spec.initialName).c_str());
  }
  while (runModal(dialog.dialog()) == GTK_RESPONSE_ACCEPT) {
    const std::string chosen = takeString(gtk_file_chooser_get_filename(chooser));
    if (chosen.empty()) continue;
    const fs::path path = withDefaultExtension(chosen, spec.defaultExtension);
    if (const auto why = refusal(path, chosen, spec)) {
      runMessageBox(dialog.window(), *why, spec.title);
      continue;
    }
    return path.string();
  }
  return std::nullopt;
}

}  // namespace platform::gui::gtk
