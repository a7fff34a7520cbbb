// A plain window of the test's own laid over part of the screen, as another
// program's window would cover the one under test; the window manager
// leaves it where it is put. Taking it away exposes what it covered.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "tests/xsession/process.h"
#include "tests/xsession/session.h"

namespace e2e {

class Cover {
 public:
  // Returns once the server has drawn it; std::runtime_error if it never does.
  Cover(const xsession::Session& session, const xsession::Rect& area);
  // Takes it away, and returns once the server has handled that.
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

 private:
  ::Display* x_;
  Window window_ = 0;
};

}  // namespace e2e
