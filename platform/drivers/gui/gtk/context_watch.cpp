#include "platform/drivers/gui/gtk/context_watch.h"

namespace platform::gui::gtk {
namespace {

// How long, in microseconds, a poll that found nothing answers: far shorter
// than a pass's pace, longer than a pass that does not sleep.
constexpr gint64 kFreshFor = 1000;

}  // namespace

ContextWatch::ContextWatch() { g_main_context_acquire(nullptr); }

ContextWatch::~ContextWatch() { g_main_context_release(nullptr); }

bool ContextWatch::pending() {
  if (quiet_ && stillQuiet()) return false;
  return checkInFull();
}

bool ContextWatch::stillQuiet() {
  const gint64 now = g_get_monotonic_time();
  if (dueAt_ && now >= *dueAt_) return false;
  if (now - quietAt_ < kFreshFor) return true;
  if (poll_(polled_.data(), guint(polled_.size()), 0) != 0) return false;
  quietAt_ = now;
  return true;
}

// What g_main_context_pending does, keeping what the query gave.
bool ContextWatch::checkInFull() {
  GMainContext* context = g_main_context_default();
  // Read before the prepare: a timeout counted from here falls due no later
  // than GLib's own.
  const gint64 now = g_get_monotonic_time();
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  gint timeout = -1;
  gint wanted = 0;
  while ((wanted = g_main_context_query(context, priority, &timeout, polled_.data(), gint(polled_.size()))) >
         gint(polled_.size())) {
    polled_.resize(std::size_t(wanted));
  }
  polled_.resize(std::size_t(wanted));
  poll_ = g_main_context_get_poll_func(context);
  if (!polled_.empty()) poll_(polled_.data(), guint(polled_.size()), 0);
  const bool ready = g_main_context_check(context, priority, polled_.data(), gint(polled_.size()));
  quiet_ = !ready;
  quietAt_ = now;
  dueAt_.reset();
  if (timeout >= 0) dueAt_ = now + gint64(timeout) * 1000;
  return ready;
}

}  // namespace platform::gui::gtk
