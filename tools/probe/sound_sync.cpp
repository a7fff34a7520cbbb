#include "sound_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace probe {
namespace {

// A second of sound tells one place from another.
constexpr std::size_t kProbeSeconds = 1;
// The mean difference per sample, against the mean size of the samples,
// below which the recording holds the sound: a resampling device changes
// samples a little, a wrong place changes them as much as they are.
constexpr double kMostDifference = 0.05;

// The recording from the pass's start on as it should be: the track; the
// player fills with silence what the track lacks.
class ExpectedSound {
 public:
  explicit ExpectedSound(const SoundTrack& track) : track_(track) {}

  std::size_t frames() const { return track_.frames(); }
  WORD channels() const { return track_.channels; }
  std::int16_t sample(std::size_t frame, WORD channel) const {
    return frame < track_.frames() ? track_.samples[frame * track_.channels + channel] : 0;
  }
  double meanSize(std::size_t frames) const {
    double sum = 0;
    for (std::size_t f = 0; f < frames; ++f)
      for (WORD c = 0; c < channels(); ++c) sum += std::abs(sample(f, c));
    return frames ? sum / double(frames * channels()) : 0;
  }

 private:
  const SoundTrack& track_;
};

// The summed difference between the expected frames and the recording read
// every `step` frames from `start`, given up once it passes `bound`.
double difference(const Recording& recording, const ExpectedSound& expected, std::size_t start,
                  std::size_t step, std::size_t frames, double bound) {
  double sum = 0;
  for (std::size_t f = 0; f < frames && sum <= bound; ++f)
    for (WORD c = 0; c < expected.channels(); ++c)
      sum += std::abs(recording.sample(start + f * step, c) - expected.sample(f, c));
  return sum;
}

// When the recording's frame began to play: its period's start, and its place in it.
ClockTime playedAt(const Recording& recording, std::size_t frame) {
  const std::size_t inPeriod = frame % recording.periodFrames;
  return recording.dueAt(frame) + std::chrono::duration_cast<ClockTime>(std::chrono::duration<double>(
                                      double(inPeriod) / recording.frequency));
}

double milliseconds(ClockTime time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

}  // namespace

std::optional<std::size_t> findPassStart(const Recording& recording, const SoundTrack& track) {
  if (recording.channels != track.channels || track.frequency == 0 ||
      recording.frequency % track.frequency != 0)
    return std::nullopt;
  const std::size_t step = recording.frequency / track.frequency;
  const ExpectedSound expected(track);
  // Compared over at most half the recording, so that the other half
  // leaves room for where it starts.
  const std::size_t frames = std::min({expected.frames(), kProbeSeconds * track.frequency,
                                       recording.frames() / (2 * step)});
  const double size = expected.meanSize(frames);
  if (size == 0) return std::nullopt;
  const std::size_t lastStart =
      std::min(recording.frames() - frames * step, std::size_t(kProbeSeconds * recording.frequency));
  const double most = kMostDifference * size * double(frames * track.channels);
  double best = most;
  std::optional<std::size_t> found;
  for (std::size_t start = 0; start <= lastStart; ++start) {
    const double d = difference(recording, expected, start, step, frames, best);
    if (d < best) {
      best = d;
      found = start;
    }
  }
  return found;
}

void measureSync(const SyncInput& input, PlayFacts& play) {
  const Recording& recording = input.recording;
  const auto start = findPassStart(recording, input.track);
  if (!start) {
    play.syncNote = "not measured: the track cannot be told apart in what reached the output";
    return;
  }
  const std::size_t step = recording.frequency / input.track.frequency;
  SyncFacts sync;
  std::vector<double> offsets;
  for (std::size_t n = 0; n < input.shown.size(); ++n) {
    // Where frame n's time falls in the track, in whole sound frames.
    const auto trackFrame = std::size_t((unsigned __int128)n * input.videoScale *
                                        input.track.frequency / input.videoRate);
    const std::size_t heard = *start + trackFrame * step;
    if (heard >= recording.frames()) break;
    if (!input.shown[n]) {
      ++sync.framesNeverShown;
      continue;
    }
    const double offset = milliseconds(playedAt(recording, heard) - *input.shown[n]);
    if (offsets.empty() || std::abs(offset) > std::abs(sync.largestOffsetMs)) {
      sync.largestOffsetMs = offset;
      sync.frame = LONG(n);
    }
    offsets.push_back(offset);
  }
  if (offsets.empty()) {
    play.syncNote = "not measured: no frame's sound reached the output";
    return;
  }
  sync.framesMeasured = offsets.size();
  std::nth_element(offsets.begin(), offsets.begin() + std::ptrdiff_t(offsets.size() / 2), offsets.end());
  sync.medianOffsetMs = offsets[offsets.size() / 2];
  sync.secondsMeasured =
      double(sync.framesMeasured + sync.framesNeverShown) * input.videoScale / input.videoRate;
  play.sync = sync;
}

}  // namespace probe
