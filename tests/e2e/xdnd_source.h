// A drag source of the test's own that speaks XDND (version 5) to a window,
// as a file manager does when a person drags its files onto another
// program: it enters the window with what it offers, moves over a point of
// it, lets go there if the window says it takes the drag (else leaves),
// and hands over its data when the window asks for it.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "tests/xsession/session.h"

namespace e2e {

struct DragOffer {
  std::string type;  // "text/uri-list", "text/plain"
  std::string data;
};

struct DragOutcome {
  bool taken = false;     // the window's status: it would take the drag here
  bool finished = false;  // after the drop, the window said it is done with it
  bool dropped = false;   // ... and that it took what was dropped
};

class DragSource {
 public:
  explicit DragSource(const xsession::Session& session);
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // Drags the offer onto the top-level window at (x, y) of the screen.
  // Throws std::runtime_error when the window never answers.
  DragOutcome drag(Window target, int x, int y, const DragOffer& offer);

 private:
  Atom atom(const char* name) const;
  void send(Window target, const char* message, long l1, long l2, long l3, long l4);
  // Waits for the window's message of that name, answering requests for
  // the data meanwhile; the message's data.l, or throws after the timeout.
  XClientMessageEvent awaitMessage(const char* name, const DragOffer& offer);
  void handOver(const XSelectionRequestEvent& request, const DragOffer& offer);

  const xsession::Session& session_;
  ::Display* x_;
  Window source_ = 0;
};

// A path as a URI of a local file, percent-encoded as file managers write it.
std::string fileUri(const std::string& path);

}  // namespace e2e
