// Exceptions never cross a C callback (GTK, SDL, the timer thread): the
// boundary keeps them here and the UI thread's message loop rethrows them.
#pragma once

#include <exception>
#include <functional>

namespace platform {

// Keeps the first exception until the UI thread takes it; later ones are
// dropped, since the first already ends the program's loop.
void deferException(std::exception_ptr error);
std::exception_ptr takeDeferredException();

// Called (on the thread that deferred) after an exception was kept, so that
// the message loop wakes up to rethrow it. The framework installs it.
void setDeferredExceptionNotifier(std::function<void()> notify);

// Runs `body`, deferring whatever it throws.
template <typename Body>
void runDeferringExceptions(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    deferException(std::current_exception());
  }
}

}  // namespace platform
