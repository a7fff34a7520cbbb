// The open streams behind PAVISTREAM handles. A handle is a number that is
// never given out twice, so a released handle is refused, never reused; a
// call holds its stream for its whole duration, so a release on another
// thread cannot pull a stream from under a read.
#pragma once

#include <memory>

#include "avifile.h"
#include "platform/avifile/stream_source.h"

namespace platform::avifile::handles {

PAVISTREAM add(std::shared_ptr<const StreamSource> stream);
std::shared_ptr<const StreamSource> find(PAVISTREAM handle);
bool remove(PAVISTREAM handle);
int count();

}  // namespace platform::avifile::handles
