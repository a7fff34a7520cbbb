// The real gui driver: GTK 3 windows, menus and dialogs on an X display.
#pragma once

#include <memory>

#include "platform/gui/gui_driver.h"

namespace platform::gui {

std::unique_ptr<Driver> makeGtkDriver();

}  // namespace platform::gui
