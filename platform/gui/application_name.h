// The application's name: the caption of a message box that has none, and
// the prefix of a message that no display can show.
#pragma once

#include <string>

namespace platform::gui {

// The program's file name until the framework sets another.
const std::string& applicationName();
void setApplicationName(std::string name);

}  // namespace platform::gui
