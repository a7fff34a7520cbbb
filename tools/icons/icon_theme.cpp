// Writes each image of the main window's icon resource as
// THEME/<w>x<h>/apps/avishow.png, the layout of a hicolor icon theme.
//   avishow_icon_theme THEME
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "afxres.h"
#include "platform/drivers/gui/gtk/icon_pixbuf.h"
#include "resource.h"

namespace {

// Gives the first icon with the main window's id. If there is none it throws, which main reports
// before ending with status 1.
const resources::Icon& mainIcon() {
  for (const resources::Icon& icon : resources::programResources().icons)
    if (icon.id == IDR_MAINFRAME) return icon;
  throw std::runtime_error("the resources hold no icon " + std::to_string(IDR_MAINFRAME));
}

void savePng(const resources::IconImage& image, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // The deleter drops the pixbuf's reference on every way out, the throw below included.
  const std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(
      platform::gui::gtk::iconPixbuf(image), &g_object_unref);
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, nullptr)) {
    // The text is copied before g_clear_error frees the error that holds it.
    const std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot write " + path.string() + ": " + why);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s THEME\n", argv[0]);
    return 2;
  }
  try {
    for (const resources::IconImage& image : mainIcon().images) {
      const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
      // A 48 by 48 image goes to THEME/48x48/apps/avishow.png, so of two images with equal sizes
      // the later replaces the earlier. Images written before a failure stay on disk.
      savePng(image, std::filesystem::path(argv[1]) / size / "apps" / "avishow.png");
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
    return 1;
  }
  return 0;
}
