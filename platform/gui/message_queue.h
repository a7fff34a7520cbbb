// The window system's message queue, in the platform's manner: messages
// posted to windows wait here until the loop dispatches them, and the quit
// comes once nothing else waits. Native events (the driver's) are turned
// into messages here, so that no handler ever runs inside a driver callback.
#pragma once

#include <cstdint>

#include "win32.h"

namespace platform::gui {

namespace message {
constexpr UINT close = 0x0010;    // the window manager's close button
constexpr UINT quit = 0x0012;     // wParam: the exit code
constexpr UINT command = 0x0111;  // wParam: the command id
constexpr UINT dropFiles = 0x0233;  // wParam: the HDROP, given back once the message is handled
}  // namespace message

struct Message {
  HWND window = nullptr;
  UINT message = 0;
  UINT_PTR wParam = 0;
  std::intptr_t lParam = 0;
};

// Any thread: queues the message and wakes the loop.
void postMessage(const Message& message);
// Any thread: the loop's next message, once the queue is otherwise empty,
// is the quit with this exit code.
void postQuitMessage(int exitCode);

// UI thread. Rethrows an exception deferred by a callback, lets the driver
// dispatch the events that wait until none does, and says whether a message
// (or the quit) waits. Never blocks.
bool messageWaiting();

// UI thread. Takes the next message, blocking in the driver's loop until one
// comes; rethrows a deferred exception as messageWaiting does.
Message nextMessage();

// UI thread. Hands the message to its window's procedure; a message for a
// window that no longer exists is dropped. A drop's files are given back
// either way.
void dispatchMessage(const Message& message);

// Forgets every message (giving drops back) and the quit: a new driver
// starts with none.
void clearMessages();

}  // namespace platform::gui
