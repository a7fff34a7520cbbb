/*
 * Holds pending faults in one mutex-guarded table; each query counts down every fault filed under
 * its operation and removes those that fall due.
 */
#include "platform/win32/fault_injection.h"

#include <map>
#include <mutex>

namespace platform::faults {
namespace {

struct Fault {
  int callsLeft;  // calls before the failing one
  HRESULT result;
};

std::mutex guard;
std::multimap<std::string, Fault> pending;

}  // namespace

void inject(const std::string& operation, int nth, HRESULT result) {
  std::lock_guard lock(guard);
  pending.emplace(operation, Fault{nth - 1, result});
}

void clear() {
  std::lock_guard lock(guard);
  pending.clear();
}

std::optional<HRESULT> due(const std::string& operation) {
  std::lock_guard lock(guard);
  if (pending.empty()) return std::nullopt;  // the common case costs one lock
  std::optional<HRESULT> result;
  auto [first, last] = pending.equal_range(operation);
  for (auto it = first; it != last;) {
    // Tests the value before the decrement: nth = 3 is stored as 2, so two calls pass and the
    // third fails.
    if (it->second.callsLeft-- == 0) {
      // When two faults fall due on one call, both are used up and the later injected result wins.
      result = it->second.result;
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

}  // namespace platform::faults
