// An icon image of the resources as a GdkPixbuf: for the window's icon list,
// and for the PNG files of the desktop's icon theme.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "afxres.h"

namespace platform::gui::gtk {

// A new pixbuf (the caller owns the reference), RGBA at the image's size,
// transparent where its mask says so.
GdkPixbuf* iconPixbuf(const resources::IconImage& image);

}  // namespace platform::gui::gtk
