/*
 * Keeps one pending exception and one notifier under a shared mutex, so that an exception caught
 * on one thread can be taken on another.
 */
#include "platform/win32/deferred_exception.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex guard;
std::exception_ptr pending;
std::function<void()> notifier;

}  // namespace

void deferException(std::exception_ptr error) {
  std::function<void()> notify;
  {
    std::lock_guard lock(guard);
    if (!pending) pending = std::move(error);
    notify = notifier;
  }
  // Called on a copy with the lock released, so the notifier may itself call takeDeferredException
  // without deadlock.
  if (notify) notify();
}

std::exception_ptr takeDeferredException() {
  std::lock_guard lock(guard);
  return std::exchange(pending, nullptr);
}

void setDeferredExceptionNotifier(std::function<void()> notify) {
  std::lock_guard lock(guard);
  notifier = std::move(notify);
}

}  // namespace platform
