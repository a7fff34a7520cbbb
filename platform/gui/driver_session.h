// The selected driver's session: the driver instance and whether its
// display opened. Internal to the window system.
#pragma once

namespace platform::gui {

// Any thread: wakes the UI thread's loop; nothing when no driver runs yet.
void wakeDriver();

}  // namespace platform::gui
