// The reference count behind the API's objects.
#pragma once

#include <atomic>

#include "unknown.h"

namespace platform {

template <typename Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace platform
