#include "platform/win32/deferred_exception.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex guard;
std::exception_ptr pending;
// Whether `pending` holds one: the loop asks at every turn, and almost
// always hears no, without taking the lock.
std::atomic<bool> anyPending{false};
std::function<void()> notifier;

}  // namespace

void deferException(std::exception_ptr error) {
  std::function<void()> notify;
  {
    std::lock_guard lock(guard);
    if (!pending) pending = std::move(error);
    anyPending.store(true, std::memory_order_release);
    notify = notifier;
  }
  if (notify) notify();
}

std::exception_ptr takeDeferredException() {
  if (!anyPending.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(guard);
  anyPending.store(false, std::memory_order_relaxed);
  return std::exchange(pending, nullptr);
}

void setDeferredExceptionNotifier(std::function<void()> notify) {
  std::lock_guard lock(guard);
  notifier = std::move(notify);
}

}  // namespace platform
