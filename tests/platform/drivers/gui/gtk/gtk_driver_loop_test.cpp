// The gtk driver's event loop in this process, on an X server of its own:
// a wake-up from another thread ends a blocking iterate, also one that came
// before the loop asked whether anything is pending.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
