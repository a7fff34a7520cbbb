// Exceptions never cross a C callback (GTK, SDL, the timer thread): the
// boundary keeps them here and the UI thread's message loop rethrows them.
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace platform {

// Keeps the first exception until the UI thread takes it; later ones are
// dropped, since the first already ends the program's loop.
void deferException(std::exception_ptr error);
std::exception_ptr takeDeferredException();

// Called (on the thread that deferred) after an exception was kept, so that
// the message loop wakes up to rethrow it. The framework installs it.
void setDeferredExceptionNotifier(std::function<void()> notify);

// Runs `body`, deferring whatever it throws. The handler is left before the
// hand-over, so that this thread's last touch of the exception object comes
// before the lock that passes it on. Left after it, the handler could drop the
// last hold and destroy the object once the UI thread has read it, ordered
// only by the runtime's reference count, which ThreadSanitizer cannot see.
template <typename Body>
void runDeferringExceptions(Body&& body) noexcept {
  std::exception_ptr error;
  try {
    body();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) deferException(std::move(error));
}

}  // namespace platform
