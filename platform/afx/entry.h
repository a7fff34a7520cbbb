// What the program's main does, apart from main itself, so that a test can
// run it: hand the framework the resources and the command line, then
// InitInstance and Run.
#pragma once

#include <string>
#include <vector>

#include "afxres.h"

namespace platform::afx {

// The exit status: Run's result; when InitInstance fails, the main window
// (if one exists) is destroyed, ExitInstance runs, and the status is
// non-zero. Also non-zero, with a line on standard error, when there is no
// application object. `arguments` follow the program's name: --help and
// --version print their text and give 0, a command line the framework
// refuses gives its message on standard error and 2, and neither runs
// InitInstance.
int runApplication(const resources::Table& table, const std::vector<std::string>& arguments = {});

}  // namespace platform::afx
