// The filter string of an Open dialog: a description and its patterns
// (separated by ';'), then the next pair, all separated by '|'.
#pragma once

#include <string_view>
#include <vector>

#include "platform/gui/gui_driver.h"

namespace platform::afx {

// A description without patterns, and empty patterns, are left out; the
// string may end with "||" or not.
std::vector<gui::FileFilter> parseFileFilters(std::string_view filter);

}  // namespace platform::afx
