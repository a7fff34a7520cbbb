/*
 * Keeps the table of open streams, keyed by handle number, behind one mutex that every function
 * here takes. Handles count up from 1, because add increments before use, so null never names a
 * stream. find hands out a shared owner, which keeps the stream alive after remove drops the
 * entry.
 */
#include "platform/avifile/handles.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace platform::avifile::handles {
namespace {

std::mutex guard;
std::uintptr_t lastHandle = 0;
std::unordered_map<std::uintptr_t, std::shared_ptr<const StreamSource>> streams;

std::uintptr_t key(PAVISTREAM handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

PAVISTREAM add(std::shared_ptr<const StreamSource> stream) {
  std::lock_guard lock(guard);
  streams.emplace(++lastHandle, std::move(stream));
  return reinterpret_cast<PAVISTREAM>(lastHandle);
}

std::shared_ptr<const StreamSource> find(PAVISTREAM handle) {
  std::lock_guard lock(guard);
  const auto it = streams.find(key(handle));
  return it == streams.end() ? nullptr : it->second;
}

bool remove(PAVISTREAM handle) {
  // Locals die in reverse order, so declaring this before the lock releases the mutex before the
  // reference goes.
  std::shared_ptr<const StreamSource> last;  // closed outside the lock
  std::lock_guard lock(guard);
  const auto it = streams.find(key(handle));
  if (it == streams.end()) return false;
  last = std::move(it->second);
  streams.erase(it);
  return true;
}

int count() {
  std::lock_guard lock(guard);
  return int(streams.size());
}

}  // namespace platform::avifile::handles
