// icon_check THEME
// Checks the installed icon theme against the icon resource: for each size
// a desktop asks for, THEME/<n>x<n>/apps/avishow.png is one of the
// resource's images scaled by a whole factor, pixel for pixel, transparent
// exactly where the image's mask says so. Prints each fault; the status is
// 1 when there is one.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "afxres.h"
#include "platform/drivers/gui/gtk/conversions.h"
#include "resource.h"

namespace {

using Pixbuf = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

// Whether the PNG shows the image scaled up by size / image.width: empty
// when it does, else the first difference.
std::string difference(GdkPixbuf* png, const resources::IconImage& image) {
  const int size = gdk_pixbuf_get_width(png);
  if (size % image.width != 0) return "not a whole multiple";
  const std::vector<std::uint8_t> rgba = platform::gui::gtk::iconImageRgba(image);
  const guchar* pixels = gdk_pixbuf_get_pixels(png);
  const int stride = gdk_pixbuf_get_rowstride(png);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const guchar* got = pixels + y * stride + x * 4;
      const std::size_t at =
          (std::size_t(y * image.height / size) * image.width + x * image.width / size) * 4;
      const bool transparent = rgba[at + 3] == 0;
      const bool same = transparent ? got[3] == 0
                                    : got[3] == 255 && got[0] == rgba[at] && got[1] == rgba[at + 1] &&
                                          got[2] == rgba[at + 2];
      if (!same) {
        return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " differs from the " +
               std::to_string(image.width) + "-pixel image" +
               (transparent ? ", which is transparent there" : "");
      }
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s THEME\n", argv[0]);
    return 2;
  }
  const resources::Icon* icon = nullptr;
  for (const resources::Icon& candidate : resources::programResources().icons)
    if (candidate.id == IDR_MAINFRAME) icon = &candidate;
  if (!icon) {
    std::fprintf(stderr, "no icon resource\n");
    return 1;
  }
  int faults = 0;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path path = std::filesystem::path(argv[1]) / name / "apps" / "avishow.png";
    GError* error = nullptr;
    const Pixbuf png(gdk_pixbuf_new_from_file(path.c_str(), &error), &g_object_unref);
    std::string fault;
    if (!png) {
      fault = error ? error->message : "cannot be read";
      g_clear_error(&error);
    } else if (gdk_pixbuf_get_width(png.get()) != size || gdk_pixbuf_get_height(png.get()) != size) {
      fault = "not " + name;
    } else if (!gdk_pixbuf_get_has_alpha(png.get()) || gdk_pixbuf_get_bits_per_sample(png.get()) != 8) {
      fault = "no alpha channel";
    } else {
      fault = "none of the icon's images";
      for (const resources::IconImage& image : icon->images) {
        const std::string why = difference(png.get(), image);
        if (why.empty()) {
          fault.clear();
          break;
        }
        fault += "; " + why;
      }
    }
    if (!fault.empty()) {
      std::printf("%s: %s\n", path.c_str(), fault.c_str());
      ++faults;
    }
  }
  return faults > 0 ? 1 : 0;
}
