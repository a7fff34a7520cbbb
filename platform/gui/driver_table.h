// The bootstrap list of gui drivers, SDL-style: one entry per driver that
// was built in. It lives in platform/drivers/gui/table/, the one place that
// sees every driver; the core picks from it.
#pragma once

#include <memory>
#include <span>

#include "platform/gui/gui_driver.h"

namespace platform::gui {

struct DriverEntry {
  const char* name;
  std::unique_ptr<Driver> (*create)();
  bool forTestsOnly;  // runs only when a test asks for it by name
};

// Real drivers first; the first one not for tests is the default.
std::span<const DriverEntry> driverTable();

}  // namespace platform::gui
