// What the kernel tells about this process: resident memory and its peak,
// CPU time of all its threads, and how many threads it has.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ADDRESS_SANITIZER 1
#endif
#endif

namespace hostile {

std::size_t residentBytes();      // VmRSS
std::size_t peakResidentBytes();  // VmHWM
// Sets the peak back to what is resident now, so that the next peak
// belongs to what follows.
void resetPeakResident();
double cpuSeconds();  // user and system time of every thread so far
int threadCount();

// Whether the leak checker found memory that nothing points to any more; a
// report goes to standard error. False where there is no leak checker.
bool leakCheckFails();

}  // namespace hostile
