// Every gui driver built in, the real ones first.
#include "platform/gui/driver_table.h"

#include "platform/drivers/gui/gtk/gtk_driver.h"
#include "platform/drivers/gui/headless/headless_driver.h"

namespace platform::gui {

std::span<const DriverEntry> driverTable() {
  static const DriverEntry entries[] = {
      {"gtk", makeGtkDriver, false},
      {"headless", makeHeadlessDriver, true},
  };
  return entries;
}

}  // namespace platform::gui
