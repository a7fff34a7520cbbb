// A window's pixels put straight onto its X window through memory that the
// X server shares with us (MIT-SHM), and which the server copies once onto
// the screen: no GTK paint, no double buffer, no pixels sent through the
// socket. Where the window's pixel layout is the words the core keeps
// (0x00RRGGBB), the segment holds the core's pixels themselves and the
// primary surface scans out into it; elsewhere (a hi-colour visual) each put
// converts the core's pixels into it. A display that cannot share memory
// with us (one without the extension, or a remote one) gets none, and the
// window repaints through GTK instead.
#pragma once

#include <gdk/gdkx.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "platform/gui/display.h"

namespace platform::gui::gtk {

class SharedImage final : public PixelMemory {
 public:
  // For a native X window of the display; null when memory cannot be
  // shared with its server or its pixel layout is not one we write.
  static std::unique_ptr<SharedImage> create(GdkWindow* target, int width, int height);
  ~SharedImage();
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  int width() const { return image_->width; }
  int height() const { return image_->height; }
  // Whether the segment is laid out as the core's pixels are, one
  // 0x00RRGGBB word per pixel, rows with nothing between them.
  bool holdsXrgb() const;
  // The segment's words; empty unless it holdsXrgb().
  std::span<std::uint32_t> words() override;
  void awaitRead() override;
  // Puts the pixels (as large as this image) with their top-left corner
  // at (x, y) of the window; copied into the segment first unless they
  // lie in it.
  void put(const WindowPixels& pixels, int x, int y);

 private:
  explicit SharedImage(GdkWindow* target);
  // The image and its segment, shared with the server; false when it
  // refuses. The image keeps a pointer to segment_.
  bool share(int width, int height);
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
