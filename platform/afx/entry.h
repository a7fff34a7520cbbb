// What the program's main does, apart from main itself, so that a test can
// run it: hand the framework the resources, then InitInstance and Run.
#pragma once

#include "afxres.h"

namespace platform::afx {

// The exit status: Run's result; when InitInstance fails, the main window
// (if one exists) is destroyed, ExitInstance runs, and the status is
// non-zero. Also non-zero, with a line on standard error, when there is no
// application object.
int runApplication(const resources::Table& table);

}  // namespace platform::afx
