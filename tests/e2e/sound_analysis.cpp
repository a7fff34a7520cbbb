/*
 * Finds where a known track lies in a recording and how well the two agree there. The search
 * multiplies spectra to score all offsets in one pass, then the winning offset is measured again
 * sample by sample to give a normalised figure. The other functions are plain scans over one
 * channel, which is split out of the interleaved samples first.
 */
#include "tests/e2e/sound_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace e2e {
namespace {

using Spectrum = std::vector<std::complex<double>>;

// In place, radix 2; the size is a power of two. `inverse` leaves the
// result unscaled.
void fft(Spectrum& data, bool inverse) {
  const std::size_t n = data.size();
  // Puts the entries in bit-reversed order, with j counting up from its top bit: for n = 8, i = 1,
  // 2, 3 gives j = 4, 2, 6. The test i < j swaps each pair once; a second swap would undo it.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = 2 * std::numbers::pi / double(length) * (inverse ? 1 : -1);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < length / 2; ++k) {
        const auto even = data[start + k];
        const auto odd = data[start + k + length / 2] * w;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
        w *= step;
      }
    }
  }
}

// The size must be a power of two no smaller than the signal; entries past the signal stay zero.
Spectrum spectrumOf(const Signal& signal, std::size_t size, bool reversed) {
  Spectrum data(size);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    data[reversed ? signal.size() - 1 - i : i] = signal[i];
  }
  fft(data, false);
  return data;
}

}  // namespace

Signal channelOf(const std::vector<std::int16_t>& interleaved, int channels, int channel) {
  Signal signal;
  signal.reserve(interleaved.size() / std::size_t(channels));
  for (std::size_t i = std::size_t(channel); i < interleaved.size(); i += std::size_t(channels)) {
    signal.push_back(interleaved[i]);
  }
  return signal;
}

Alignment align(const Signal& recording, const Signal& track) {
  if (recording.empty() || track.empty()) return {};
  // Room for the whole linear convolution, so its ends do not wrap round onto each other: lengths
  // 5 and 3 need 7 entries and get 8.
  std::size_t size = 1;
  while (size < recording.size() + track.size()) size <<= 1;
  // The recording convolved with the reversed track: entry k is the
  // correlation at offset k - (track length - 1).
  Spectrum product = spectrumOf(recording, size, false);
  const Spectrum reversedTrack = spectrumOf(track, size, true);
  for (std::size_t i = 0; i < size; ++i) product[i] *= reversedTrack[i];
  // The missing 1/size scale does not matter, as only the position of the peak is used.
  fft(product, true);
  std::size_t best = 0;
  for (std::size_t k = 0; k < recording.size() + track.size() - 1; ++k) {
    if (product[k].real() > product[best].real()) best = k;
  }
  // With a track of 3 frames, entry 0 is offset -2: a negative offset means the track began before
  // the recording.
  const auto offset = std::ptrdiff_t(best) - std::ptrdiff_t(track.size() - 1);
  return {offset, correlationAt(recording, track, offset, 0, recording.size())};
}

double correlationAt(const Signal& recording, const Signal& track, std::ptrdiff_t offset,
                     std::size_t begin, std::size_t end) {
  double both = 0, ofRecording = 0, ofTrack = 0;
  for (std::size_t n = begin; n < std::min(end, recording.size()); ++n) {
    const std::ptrdiff_t t = std::ptrdiff_t(n) - offset;
    // Frames outside the track are left out of both energies, so a partial overlap is not marked
    // down.
    if (t < 0 || t >= std::ptrdiff_t(track.size())) continue;
    both += recording[n] * track[std::size_t(t)];
    ofRecording += recording[n] * recording[n];
    ofTrack += track[std::size_t(t)] * track[std::size_t(t)];
  }
  if (ofRecording == 0 || ofTrack == 0) return 0;
  return both / std::sqrt(ofRecording * ofTrack);
}

std::vector<std::size_t> clickOnsets(const Signal& signal, double threshold, std::size_t quiet) {
  std::vector<std::size_t> onsets;
  std::size_t quietFor = 0;
  for (std::size_t n = 0; n < signal.size(); ++n) {
    if (std::abs(signal[n]) < threshold) {
      ++quietFor;
      continue;
    }
    // Loud samples reset the count, so one click gives one onset; sound within the first `quiet`
    // frames gives none.
    if (quietFor >= quiet) onsets.push_back(n);
    quietFor = 0;
  }
  return onsets;
}

double peak(const Signal& signal, std::size_t begin, std::size_t end) {
  double largest = 0;
  for (std::size_t n = begin; n < std::min(end, signal.size()); ++n) {
    largest = std::max(largest, std::abs(signal[n]));
  }
  return largest;
}

}  // namespace e2e
