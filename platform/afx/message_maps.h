// Looking a message up in a class's message map and its bases' maps.
#pragma once

#include "afx.h"

namespace platform::afx {

// The entry for this message (and, for WM_COMMAND, this command id) in
// `map` or the nearest base map that has one; null when none has.
const AFX_MSGMAP_ENTRY* findMessageEntry(const AFX_MSGMAP* map, UINT message, UINT id);

}  // namespace platform::afx
