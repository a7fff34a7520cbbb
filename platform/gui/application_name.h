// The application's name: the caption of a message box that has none, and
// the prefix of a message that no display can show.
#pragma once

#include <string>

namespace platform::gui {

// The program's file name.
std::string programName();

// The program's name until the framework sets another; an empty name
// returns to the program's.
const std::string& applicationName();
void setApplicationName(std::string name);

}  // namespace platform::gui
