// The files of drops that wait for their window's message to be handled,
// under handles that are never reused. Everything here runs on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "shellapi.h"

namespace platform::gui {

HDROP keepDrop(std::vector<std::string> paths);
// Null for a handle given back or never given.
const std::vector<std::string>* droppedFiles(HDROP drop);
// Nothing for a handle given back or never given.
void giveBackDrop(HDROP drop);

}  // namespace platform::gui
