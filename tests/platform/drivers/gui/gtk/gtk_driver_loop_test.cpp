// The gtk driver's event loop in this process, on an X server of its own:
// a wake-up from another thread ends a blocking iterate, also one that came
// before the loop asked whether anything is pending.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/drivers/gui/gtk/gtk_driver.h"
#include "tests/xsession/session.h"

namespace {

using platform::gui::Driver;

class GtkDriverLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new xsession::Session();
    setenv("DISPLAY", session_->display().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    driver_ = platform::gui::makeGtkDriver().release();
    ASSERT_TRUE(driver_->open()) << "the driver did not open " << session_->display();
  }
  static void TearDownTestSuite() {
    // GTK cannot be shut down and opened again in one process: the driver
    // stays until the process ends, the server goes now.
    delete session_;
  }

  // Drains what GTK has queued at start-up, so that only a wake-up remains.
  static void drain() {
    while (driver_->pending()) driver_->iterate(false);
  }

  static xsession::Session* session_;
  static Driver* driver_;
};

xsession::Session* GtkDriverLoop::session_ = nullptr;
Driver* GtkDriverLoop::driver_ = nullptr;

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
