// GTK in the test's own process, on an X server of the test's own, for a
// test suite's life. GTK cannot be shut down and opened again in one
// process: the driver stays until the process ends, the server goes with
// the suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/drivers/gui/gtk/gtk_driver.h"
#include "tests/xsession/session.h"

namespace gtk_test {

class InProcessGtk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new xsession::Session();
    setenv("DISPLAY", session_->display().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    driver_ = platform::gui::makeGtkDriver().release();
    ASSERT_TRUE(driver_->open()) << "the driver did not open " << session_->display();
  }
  static void TearDownTestSuite() { delete session_; }

  static inline xsession::Session* session_ = nullptr;
  static inline platform::gui::Driver* driver_ = nullptr;
};

}  // namespace gtk_test
