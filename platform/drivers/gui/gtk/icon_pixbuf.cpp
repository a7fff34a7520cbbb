/*
 * Expands an icon image to packed RGBA bytes, then copies them row by row into a newly allocated
 * pixbuf that is handed to the caller.
 */
#include "platform/drivers/gui/gtk/icon_pixbuf.h"

#include <cstring>
#include <vector>

#include "platform/drivers/gui/gtk/conversions.h"

namespace platform::gui::gtk {

GdkPixbuf* iconPixbuf(const resources::IconImage& image) {
  const std::vector<std::uint8_t> rgba = iconImageRgba(image);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    // The pixbuf sets its own row stride, while the source rows are packed: at width 16, row 2
    // starts at byte 128 of `rgba` but at 2 * stride here.
    std::memcpy(pixels + static_cast<std::size_t>(y) * stride, rgba.data() + y * rowBytes, rowBytes);
  }
  return pixbuf;
}

}  // namespace platform::gui::gtk
