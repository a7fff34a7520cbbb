// The gtk driver's event loop in this process, on an X server of its own:
// a wake-up from another thread ends a blocking iterate, also one that came
// before the loop asked whether anything is pending; GLib's own sources
// that are no X events still reach their callbacks while the loop runs
// idle passes.
#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/platform/drivers/gui/gtk/in_process_gtk.h"

namespace {

class GtkDriverLoop : public gtk_test::InProcessGtk {
 protected:
  // Drains what GTK has queued at start-up, so that only a wake-up remains.
  static void drain() {
    while (driver_->pending()) driver_->iterate(false);
  }
};

TEST_F(GtkDriverLoop, WakeUpFromAnotherThreadEndsABlockingIterate) {
  drain();
  std::atomic<bool> returned{false};
  std::thread waker([&] {
    // Keeps waking until the loop is seen to have returned: no sleep
    // decides the outcome, a lost wake-up only shows as a hang.
    while (!returned.load()) {
      driver_->wakeUp();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  driver_->iterate(true);
  returned = true;
  waker.join();
  SUCCEED() << "iterate(true) returned after a wake-up";
}

TEST_F(GtkDriverLoop, WakeUpBeforeThePendingCheckIsNotLost) {
  drain();
  std::thread([] { driver_->wakeUp(); }).join();
  // A pending() check may consume GLib's own wake-up signal; the driver's
  // must survive it until the next iterate.
  EXPECT_TRUE(driver_->pending()) << "pending() after a wake-up";
  driver_->iterate(true);  // must not block
  drain();
  EXPECT_FALSE(driver_->pending()) << "pending() once the wake-up was taken";
}

// Sources that wake the loop in other ways than the X connection does, as
// D-Bus, a portal or GTK's own timers would: each is set up from another
// thread and must reach its callback while the loop runs idle passes (a
// pending check, then a pause), with no X event to help it along.
struct Fired {
  std::atomic<bool> done{false};
  int pipe[2] = {-1, -1};
};

gboolean fire(gpointer fired) {
  static_cast<Fired*>(fired)->done = true;
  return G_SOURCE_REMOVE;
}

gboolean fireOnReadable(gint, GIOCondition, gpointer fired) { return fire(fired); }

// An idle callback that asks for a timeout: set up in a dispatch, due later.
gboolean armTimeout(gpointer fired) {
  g_timeout_add(50, &fire, fired);
  return G_SOURCE_REMOVE;
}

// A watched descriptor that becomes readable once the loop has most likely
// gone quiet (a write before then only makes the case easier).
void watchThenWrite(Fired& fired) {
  g_unix_fd_add(fired.pipe[0], G_IO_IN, &fireOnReadable, &fired);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(write(fired.pipe[1], "x", 1), 1);
}

struct SourceCase {
  const char* name;
  void (*setUp)(Fired&);
};

const SourceCase kSourceCases[] = {
    {"an idle callback attached from another thread", [](Fired& fired) { g_idle_add(&fire, &fired); }},
    {"a timeout asked for in a dispatch", [](Fired& fired) { g_idle_add(&armTimeout, &fired); }},
    {"a descriptor that becomes readable later", &watchThenWrite},
};

TEST_F(GtkDriverLoop, SourcesThatAreNoXEventsReachTheirCallbacksBetweenIdlePasses) {
  for (const SourceCase& source : kSourceCases) {
    SCOPED_TRACE(source.name);
    drain();
    auto fired = std::make_unique<Fired>();
    ASSERT_EQ(pipe(fired->pipe), 0);
    std::thread setUp(source.setUp, std::ref(*fired));
    // Only a source that is never dispatched ends the loop here.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fired->done && std::chrono::steady_clock::now() < giveUp) {
      while (driver_->pending()) driver_->iterate(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    setUp.join();
    close(fired->pipe[0]);
    close(fired->pipe[1]);
    EXPECT_TRUE(fired->done) << "the callback never ran";
    // A source still waiting may run in a later case: it finds its object alive.
    if (!fired->done) fired.release();
  }
}

}  // namespace
