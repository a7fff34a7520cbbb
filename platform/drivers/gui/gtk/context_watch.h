// Whether GLib's default context has anything to dispatch, asked every
// idle pass. A full check prepares, queries, polls and checks every source,
// and at two passes every 42 ms that is most of what an idle program costs.
// Once a full check has found nothing ready, only three things can change
// that: a descriptor it polls becomes readable (the X connection, GLib's
// own wake-up, any other source's), the earliest timeout it was given
// falls due, or this thread calls into GTK, which may queue work without
// a wake-up. Until one of them happens a single poll answers, and a poll
// that found nothing a moment ago still does: the idle pass that follows a
// sleeping one asks again at once, and an event that comes in between waits
// no longer than one that comes just after the answer.
#pragma once

#include <glib.h>

#include <optional>
#include <vector>

namespace platform::gui::gtk {

class ContextWatch {
 public:
  // Holds the default context for the calling (UI) thread from now on: a
  // source attached or made ready from another thread then wakes the
  // context, which makes a descriptor that is polled readable.
  ContextWatch();
  ~ContextWatch();
  ContextWatch(const ContextWatch&) = delete;
  ContextWatch& operator=(const ContextWatch&) = delete;

  // Whether a source is ready to be dispatched. Never blocks.
  bool pending();
  // GTK was called, or the context iterated: the next pending() checks in full.
  void stirred() { quiet_ = false; }

 private:
  bool stillQuiet();
  bool checkInFull();

  std::vector<GPollFD> polled_;  // as the last full check's query gave them
  GPollFunc poll_ = nullptr;     // the context's, as that check found it
  std::optional<gint64> dueAt_;  // its earliest timeout, on GLib's monotonic clock
  gint64 quietAt_ = 0;           // when a poll last found nothing, on that clock
  bool quiet_ = false;           // it found nothing ready, and nothing stirred since
};

}  // namespace platform::gui::gtk
