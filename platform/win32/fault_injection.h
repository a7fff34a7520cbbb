// Fault injection for tests: make the n-th call of a named operation (for
// instance "IDirectDraw::CreateSurface") fail with a chosen result, so that
// every failure path of a caller can be reached.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win32.h"

namespace platform::faults {

// The `nth` call (1 = the next one) of `operation` from now on returns `result`.
void inject(const std::string& operation, int nth, HRESULT result);
// Forgets every injected fault and every call count.
void clear();

// Called by an operation on entry: the result it must return instead of
// doing its work, if a fault is due now. With none injected, it costs an
// atomic read: every blit and cursor read of a playing program asks.
std::optional<HRESULT> due(std::string_view operation);

// Clears the faults when a test ends, whatever way it ends.
class ScopedFaults {
 public:
  ScopedFaults() { clear(); }
  ~ScopedFaults() { clear(); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace platform::faults
