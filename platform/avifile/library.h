// The library's bookkeeping, for tests: AVIFileInit calls not yet matched by
// AVIFileExit (negative after an unmatched exit), and open streams.
#pragma once

namespace platform::avifile {

int initCount();
int openStreamCount();

}  // namespace platform::avifile
