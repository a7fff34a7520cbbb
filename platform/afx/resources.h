// The resource table the framework looks resources up in. The framework's
// main hands it the program's; a test that runs without that main hands
// it its own.
#pragma once

#include "afxres.h"

namespace platform::afx {

// The table must outlive every window made from it; null forgets it.
void useResources(const resources::Table* table);

// By id, in any language; null when the table (or its absence) has none.
const resources::Menu* findMenu(UINT id);
const resources::Dialog* findDialog(UINT id);
const resources::Icon* findIcon(UINT id);
const resources::Accelerators* findAccelerators(UINT id);
// The first version block; null when the table has none.
const resources::VersionInfo* findVersion();

}  // namespace platform::afx
