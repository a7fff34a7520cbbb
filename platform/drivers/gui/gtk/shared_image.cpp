#include "platform/drivers/gui/gtk/shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

namespace platform::gui::gtk {
namespace {

// One colour of a 0x00RRGGBB word, placed where an X pixel keeps it.
struct Channel {
  int rightShift;  // the colour's top bits down to bit 0
  std::uint32_t keep;
  int leftShift;  // up to the mask's lowest bit
  Channel(int sourceShift, unsigned long mask)
      : rightShift(sourceShift + 8 - std::popcount(mask)),
        keep((1u << std::popcount(mask)) - 1),
        leftShift(std::countr_zero(mask)) {}
  std::uint32_t from(std::uint32_t xrgb) const { return (xrgb >> rightShift & keep) << leftShift; }
};

bool isXrgb(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 &&
         image.blue_mask == 0xFF;
}

bool isHiColour(const XImage& image) {
  auto fits = [](unsigned long mask) { return mask && mask <= 0xFFFF && std::popcount(mask) <= 8; };
  return image.bits_per_pixel == 16 && fits(image.red_mask) && fits(image.green_mask) && fits(image.blue_mask);
}

// Our words are the host's: only a server of the same byte order reads them.
bool writable(const XImage& image) {
  const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  return image.byte_order == hostOrder && (isXrgb(image) || isHiColour(image));
}

}  // namespace

std::unique_ptr<SharedImage> SharedImage::create(GdkWindow* target, int width, int height) {
  if (width <= 0 || height <= 0 || !GDK_IS_X11_WINDOW(target)) return nullptr;
  if (!XShmQueryExtension(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(target)))) return nullptr;
  std::unique_ptr<SharedImage> shared(new SharedImage(target));
  if (!shared->share(width, height)) return nullptr;
  return shared;
}

SharedImage::SharedImage(GdkWindow* target)
    : display_(gdk_window_get_display(target)),
      x_(GDK_DISPLAY_XDISPLAY(display_)),
      window_(GDK_WINDOW_XID(target)),
      visual_(gdk_window_get_visual(target)) {}

bool SharedImage::share(int width, int height) {
  image_ = XShmCreateImage(x_, GDK_VISUAL_XVISUAL(visual_), gdk_visual_get_depth(visual_), ZPixmap,
                           nullptr, &segment_, width, height);
  if (!image_ || !writable(*image_)) return false;
  segment_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment_.shmid < 0) return false;
  void* const memory = shmat(segment_.shmid, nullptr, 0);
  mapped_ = memory != reinterpret_cast<void*>(-1);
  if (mapped_) {
    segment_.shmaddr = image_->data = static_cast<char*>(memory);
    segment_.readOnly = True;
    // It fails on a display that shares no memory with us (a remote
    // one), which only a round trip tells.
    gdk_x11_display_error_trap_push(display_);
    const Bool sent = XShmAttach(x_, &segment_);
    XSync(x_, False);
    attached_ = gdk_x11_display_error_trap_pop(display_) == 0 && sent;
  }
  // Marked for removal at once: it goes when both sides have let go, also
  // when we end without tidying up.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached_) return false;
  gc_ = XCreateGC(x_, window_, 0, nullptr);
  return true;
}

SharedImage::~SharedImage() {
  if (gc_) XFreeGC(x_, gc_);
  if (attached_) XShmDetach(x_, &segment_);
  XFlush(x_);
  if (mapped_) shmdt(segment_.shmaddr);
  if (image_) {
    image_->data = nullptr;  // the segment's, not the heap's
    XDestroyImage(image_);
  }
}

bool SharedImage::holdsXrgb() const { return isXrgb(*image_) && image_->bytes_per_line == image_->width * 4; }

std::span<std::uint32_t> SharedImage::words() {
  if (!holdsXrgb()) return {};
  return {reinterpret_cast<std::uint32_t*>(image_->data), std::size_t(image_->width) * std::size_t(image_->height)};
}

void SharedImage::put(const WindowPixels& pixels, int x, int y) {
  if (pixels.memory.get() != this) {
    awaitRead();
    copyIn(pixels);
  }
  lastPut_ = NextRequest(x_);
  // With a completion event, which moves the count of requests the server
  // has handled on: by the next picture, waiting costs no round trip.
  XShmPutImage(x_, window_, gc_, image_, 0, 0, x, y, image_->width, image_->height, True);
  XFlush(x_);
}

// The server reads the segment after the request, and has done so once
// it has handled the request.
void SharedImage::awaitRead() {
  if (lastPut_ && LastKnownRequestProcessed(x_) < lastPut_) XSync(x_, False);
}

void SharedImage::copyIn(const WindowPixels& pixels) {
  const int width = image_->width;
  const std::uint32_t* from = pixels.xrgb.data();
  char* to = image_->data;
  if (isXrgb(*image_)) {
    for (int y = 0; y < image_->height; ++y, from += width, to += image_->bytes_per_line)
      std::memcpy(to, from, std::size_t(width) * 4);
    return;
  }
  const Channel red(16, image_->red_mask), green(8, image_->green_mask), blue(0, image_->blue_mask);
  for (int y = 0; y < image_->height; ++y, from += width, to += image_->bytes_per_line) {
    auto* row = reinterpret_cast<std::uint16_t*>(to);
    for (int x = 0; x < width; ++x)
      row[x] = std::uint16_t(red.from(from[x]) | green.from(from[x]) | blue.from(from[x]));
  }
}

}  // namespace platform::gui::gtk
