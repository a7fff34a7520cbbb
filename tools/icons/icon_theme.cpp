// Writes the main window's icon in the sizes a desktop asks for as
// THEME/<n>x<n>/apps/avishow.png, the layout of a hicolor icon theme. Each
// size is scaled from the icon resource's image that fits it best, pixel
// for pixel (nearest neighbour), so that the icon keeps its crisp look and
// its transparent pixels stay transparent.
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

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

using Pixbuf = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

// Gives the first icon with the main window's id. If there is none it throws, which main reports
// before ending with status 1.
const resources::Icon& mainIcon() {
  for (const resources::Icon& icon : resources::programResources().icons)
    if (icon.id == IDR_MAINFRAME) return icon;
  throw std::runtime_error("the resources hold no icon " + std::to_string(IDR_MAINFRAME));
}

// The largest image whose size divides this one, so that every pixel of it
// becomes a whole square; else the largest image of all.
const resources::IconImage& sourceFor(int size, const resources::Icon& icon) {
  const resources::IconImage* best = nullptr;
  const resources::IconImage* largest = nullptr;
  for (const resources::IconImage& image : icon.images) {
    if (image.width != image.height) continue;
    if (!largest || image.width > largest->width) largest = &image;
    if (size % image.width == 0 && (!best || image.width > best->width)) best = &image;
  }
  if (!largest) throw std::runtime_error("the icon has no square image");
  return best ? *best : *largest;
}

void savePng(GdkPixbuf* pixbuf, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr)) {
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
    const resources::Icon& icon = mainIcon();
    for (const int size : kSizes) {
      const Pixbuf image(platform::gui::gtk::iconPixbuf(sourceFor(size, icon)), &g_object_unref);
      const Pixbuf scaled(gdk_pixbuf_scale_simple(image.get(), size, size, GDK_INTERP_NEAREST),
                          &g_object_unref);
      if (!scaled) throw std::runtime_error("cannot scale the icon to " + std::to_string(size) + " pixels");
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      savePng(scaled.get(), std::filesystem::path(argv[1]) / folder / "apps" / "avishow.png");
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
    return 1;
  }
  return 0;
}
