// The floors that benchmarks set a stage beside: libavcodec decoding a
// stream's frames alone, with the settings the ffmpeg decompressor uses.
#pragma once

#include <algorithm>
#include <vector>

#include "tests/platform/vcm/vcm_fixtures.h"
#include "tools/bench/common/median.h"

namespace bench {

// Milliseconds per frame for decoding every frame of the stream on
// `threads` frame threads, packets padded beforehand, every picture
// received (the held-back ones at the end too) and dropped. Exits with a
// message when the stream has no decoder.
double decodeAloneMs(const vcmtest::VideoStream& stream, int threads = 1);

// Keeps the compiler from dropping a copy nobody reads.
inline void touch(void* p) { asm volatile("" : : "r"(p) : "memory"); }

}  // namespace bench
