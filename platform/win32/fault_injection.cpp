#include "platform/win32/fault_injection.h"

#include <atomic>
#include <map>
#include <mutex>

namespace platform::faults {
namespace {

struct Fault {
  int callsLeft;  // calls before the failing one
  HRESULT result;
};

std::mutex guard;
std::multimap<std::string, Fault, std::less<>> pending;
// Whether `pending` holds anything; written under `guard`. Faults are
// injected before the calls they are for, so a call that reads it unset
// has none due.
std::atomic<bool> anyPending{false};

}  // namespace

void inject(const std::string& operation, int nth, HRESULT result) {
  std::lock_guard lock(guard);
  pending.emplace(operation, Fault{nth - 1, result});
  anyPending = true;
}

void clear() {
  std::lock_guard lock(guard);
  pending.clear();
  anyPending = false;
}

std::optional<HRESULT> due(std::string_view operation) {
  if (!anyPending) return std::nullopt;
  std::lock_guard lock(guard);
  std::optional<HRESULT> result;
  auto [first, last] = pending.equal_range(operation);
  for (auto it = first; it != last;) {
    if (it->second.callsLeft-- == 0) {
      result = it->second.result;
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  anyPending = !pending.empty();
  return result;
}

}  // namespace platform::faults
