// The library's bookkeeping, for tests: AVIFileInit calls not yet matched by
// AVIFileExit (negative after an unmatched exit), open streams, and the
// reads it has made from files since the process started.
//
// Tests make calls fail through platform/win32/fault_injection.h, by the
// names "AVIStreamOpenFromFileA", "AVIStreamReadFormat", "AVIStreamInfoA"
// and "AVIStreamRead"; the call then returns the injected result at once.
#pragma once

#include <cstdint>

namespace platform::avifile {

int initCount();
int openStreamCount();
std::uint64_t fileReadCount();

}  // namespace platform::avifile
