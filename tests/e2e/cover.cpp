/*
 * Shows a window over an X connection of its own, and waits on the server at both ends of its
 * life, so a test can look at the screen as soon as the constructor or destructor returns.
 */
#include "tests/e2e/cover.h"

#include <X11/Xutil.h>

#include <stdexcept>

namespace e2e {
namespace {

// A colour that no test picture holds: its channels are none of theirs.
unsigned long coverPixel(::Display* x) {
  XColor colour{};
  colour.red = 0x2000;
  colour.green = 0xA000;
  colour.blue = 0xC000;
  colour.flags = DoRed | DoGreen | DoBlue;
  return XAllocColor(x, DefaultColormap(x, DefaultScreen(x)), &colour) ? colour.pixel
                                                                       : WhitePixel(x, DefaultScreen(x));
}

}  // namespace

Cover::Cover(const xsession::Session& session, const xsession::Rect& area)
    : x_(XOpenDisplay(session.display().c_str())) {
  if (!x_) throw std::runtime_error("cover: cannot connect to " + session.display());
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = coverPixel(x_);
  // Chosen at creation, before the window is mapped, so that the first expose cannot be missed.
  attributes.event_mask = ExposureMask;
  window_ = XCreateWindow(x_, DefaultRootWindow(x_), area.x, area.y, unsigned(area.width),
                          unsigned(area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(x_, window_);
  // The server paints the background before it reports the first expose.
  const bool drawn = xsession::eventually(
      [&] {
        XEvent event;
        // Does not block; when it finds no expose it flushes the output buffer, which sends the
        // requests above.
        return XCheckTypedWindowEvent(x_, window_, Expose, &event) == True;
      },
      session.timeout());
  if (!drawn) {
    // The destructor does not run when the constructor throws, so the connection is closed here,
    // which also destroys the window.
    XCloseDisplay(x_);
    throw std::runtime_error("cover: the window was never shown");
  }
}

Cover::~Cover() {
  XDestroyWindow(x_, window_);
  XSync(x_, False);
  XCloseDisplay(x_);
}

}  // namespace e2e
