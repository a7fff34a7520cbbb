#include "platform/gui/message_queue.h"

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/gui/driver_session.h"
#include "platform/gui/drops.h"
#include "platform/gui/gui_driver.h"
#include "platform/gui/windows.h"
#include "platform/win32/deferred_exception.h"

namespace platform::gui {
namespace {

// Posted from any thread (a timer callback may post); taken on the UI thread.
struct Queue {
  std::mutex guard;
  std::deque<Message> messages;
  std::optional<int> quitCode;
  // Whether either of them holds something, kept under the guard: the loop
  // asks at every turn, and almost always hears no, without taking it.
  std::atomic<bool> anything{false};

  // Call with the guard held.
  void noteWhatWaits() {
    anything.store(!messages.empty() || quitCode.has_value(), std::memory_order_release);
  }
};

Queue& queue() {
  static Queue* const instance = new Queue;  // outlives every static object
  return *instance;
}

std::optional<Message> take() {
  Queue& q = queue();
  std::lock_guard lock(q.guard);
  std::optional<Message> next;
  if (!q.messages.empty()) {
    next = q.messages.front();
    q.messages.pop_front();
  } else if (q.quitCode) {
    next = Message{nullptr, message::quit, UINT_PTR(*q.quitCode), 0};
    q.quitCode.reset();
  }
  q.noteWhatWaits();
  return next;
}

bool anyWaiting() { return queue().anything.load(std::memory_order_acquire); }

void rethrowDeferred() {
  if (std::exception_ptr error = takeDeferredException()) std::rethrow_exception(error);
}

void giveBackDropOf(const Message& message) {
  if (message.message == message::dropFiles) giveBackDrop(reinterpret_cast<HDROP>(message.wParam));
}

// Gives a drop back when the message that carries it has been handled,
// however the handler ends.
class HandledDrop {
 public:
  explicit HandledDrop(const Message& message) : message_(message) {}
  ~HandledDrop() { giveBackDropOf(message_); }
  HandledDrop(const HandledDrop&) = delete;
  HandledDrop& operator=(const HandledDrop&) = delete;

 private:
  const Message& message_;
};

}  // namespace

void postMessage(const Message& message) {
  {
    Queue& q = queue();
    std::lock_guard lock(q.guard);
    q.messages.push_back(message);
    q.noteWhatWaits();
  }
  wakeDriver();
}

void postQuitMessage(int exitCode) {
  {
    Queue& q = queue();
    std::lock_guard lock(q.guard);
    q.quitCode = exitCode;
    q.noteWhatWaits();
  }
  wakeDriver();
}

// Every native event that waits goes before the next idle pass, as paints
// do on the platform: an uncovered window waits for its repaint behind one
// event per pass otherwise, and the completions of the pictures that every
// pass puts keep that line from ever getting shorter. One pending() check
// a turn: each polls the native connection, and an idle pass asks here once.
bool messageWaiting() {
  Driver& driver = currentDriver();
  rethrowDeferred();
  while (driver.pending()) {
    driver.iterate(false);
    rethrowDeferred();
  }
  return anyWaiting();
}

Message nextMessage() {
  for (;;) {
    rethrowDeferred();
    if (std::optional<Message> next = take()) return *next;
    // Returning from here promises no message: the queue is checked again, and an exception
    // deferred meanwhile goes first.
    currentDriver().iterate(true);
  }
}

void dispatchMessage(const Message& message) {
  const HandledDrop drop(message);
  if (WindowProcedure* procedure = procedureOf(message.window)) procedure->handleMessage(message);
}

void clearMessages() {
  std::deque<Message> cleared;
  {
    Queue& q = queue();
    std::lock_guard lock(q.guard);
    cleared.swap(q.messages);
    q.quitCode.reset();
    q.noteWhatWaits();
  }
  for (const Message& message : cleared) giveBackDropOf(message);
}

}  // namespace platform::gui
