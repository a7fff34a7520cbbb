// A window's pixels put straight onto its X window through memory that the
// X server shares with us (MIT-SHM): we copy them once into the shared
// segment, in the window's own pixel layout, and the server copies them
// once onto the screen. No GTK paint, no double buffer, no pixels sent
// through the socket. A display that cannot share memory with us (one
// without the extension, or a remote one) gets none, and the window
// repaints through GTK instead.
#pragma once

#include <gdk/gdkx.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "platform/gui/display.h"

namespace platform::gui::gtk {

class SharedImage {
 public:
  // For a native X window of the display; null when memory cannot be
  // shared with its server or its pixel layout is not one we write.
  static std::unique_ptr<SharedImage> create(GdkWindow* target, int width, int height);
  ~SharedImage();
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  int width() const { return image_->width; }
  int height() const { return image_->height; }
  // Puts the pixels (as large as this image) with their top-left corner
  // at (x, y) of the window.
  void put(const WindowPixels& pixels, int x, int y);

 private:
  explicit SharedImage(GdkWindow* target);
  // The image and its segment, shared with the server; false when it
  // refuses. The image keeps a pointer to segment_.
  bool share(int width, int height);
  // The server reads the segment after the request: wait until it has
  // done so before writing it again.
  void waitUntilRead();
  void copyIn(const WindowPixels& pixels);

  GdkDisplay* display_;
  Display* x_;
  Window window_;
  GdkVisual* visual_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool mapped_ = false;    // the segment, into our memory
  bool attached_ = false;  // the segment, by the server
  GC gc_ = nullptr;
  unsigned long lastPut_ = 0;  // the request number of the last put, 0: none
};

}  // namespace platform::gui::gtk
