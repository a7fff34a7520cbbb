// The reads that a piece of work makes from files through the AVI library,
// counted at its file source.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/avifile/library.h"

namespace testsupport {

inline std::uint64_t readsDuring(const std::function<void()>& body) {
  const std::uint64_t before = platform::avifile::fileReadCount();
  body();
  return platform::avifile::fileReadCount() - before;
}

}  // namespace testsupport
