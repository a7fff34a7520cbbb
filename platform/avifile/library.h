// The library's bookkeeping, for tests: AVIFileInit calls not yet matched by
// AVIFileExit (negative after an unmatched exit), and open streams.
//
// Tests make calls fail through platform/win32/fault_injection.h, by the
// names "AVIStreamOpenFromFileA", "AVIStreamReadFormat", "AVIStreamInfoA"
// and "AVIStreamRead"; the call then returns the injected result at once.
#pragma once

namespace platform::avifile {

int initCount();
int openStreamCount();

}  // namespace platform::avifile
