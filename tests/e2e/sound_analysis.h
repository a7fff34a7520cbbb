// What a recording of the sound server holds, measured against the track
// that was played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2e {

using Signal = std::vector<double>;

// One channel of interleaved samples.
Signal channelOf(const std::vector<std::int16_t>& interleaved, int channels, int channel);

struct Alignment {
  std::ptrdiff_t offset = 0;  // the recording's frame at which the track's frame 0 lies
  double correlation = 0;     // normalised, over where the two overlap
};

// The best alignment of the track in the recording: the peak of their
// cross-correlation.
Alignment align(const Signal& recording, const Signal& track);
// The normalised correlation of recording frames [begin, end) with the
// track placed at `offset`; 0 where the track has no frames or either is
// silent.
double correlationAt(const Signal& recording, const Signal& track, std::ptrdiff_t offset,
                     std::size_t begin, std::size_t end);

// The frames at which clicks begin: a sample above `threshold` in
// magnitude after at least `quiet` frames below it.
std::vector<std::size_t> clickOnsets(const Signal& signal, double threshold, std::size_t quiet);

// The largest magnitude among frames [begin, end).
double peak(const Signal& signal, std::size_t begin, std::size_t end);

}  // namespace e2e
