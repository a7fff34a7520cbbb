#include "playback.h"

#include <algorithm>
#include <chrono>

#include "player_view.h"

namespace probe {
namespace {

using platform::ClockTime;
using platform::audio::memory::Recording;

// Every timer and device period falls on a whole millisecond.
constexpr std::chrono::milliseconds kStep{1};
// Beyond the file's own length, before the probe gives up on a pass.
constexpr std::chrono::milliseconds kSlack{5000};

struct CountsNow {
  DWORD decoded = 0;
  DWORD undrawn = 0;
  DWORD failed = 0;
  std::uint64_t sound = 0;
  std::uint64_t silence = 0;
  DWORD decodings() const { return decoded + undrawn + failed; }
};

CountsNow countsOf(const PlaybackCounts& counts) {
  return {counts.nFramesDecoded.load(), counts.nFramesUndrawn.load(), counts.nFramesFailed.load(),
          counts.nSoundBytes.load(), counts.nSilenceBytes.load()};
}

// Start decodes frame 0 at once. A sound player that holds its picture back
// decodes frame 0 again once the lag has passed, and that decoding is the
// one that goes with the sound: the frames' own decodings start there.
std::size_t firstFrameDecoding(const PlayerView& view) {
  return view.hasSound() && view.lagFrames() > 0 ? 1 : 0;
}

// Seen after a step: the sound player re-arms its timer at the restart, and
// the video player decodes frame 0 again at the tick after the last frame.
class PassEnd {
 public:
  explicit PassEnd(const PlayerView& view) : view_(view), timerId_(view.timerId()) {}
  bool reached(const CountsNow& counts) const {
    if (view_.hasSound()) return view_.timerId() != timerId_;
    return counts.decodings() > DWORD(std::max<LONG>(view_.frames(), 0)) || view_.frames() <= 0;
  }

 private:
  const PlayerView& view_;
  UINT timerId_;
};

ClockTime passLimit(const PlayerView& view) {
  const AVISTREAMINFOA& info = view.videoInfo();
  const double frameMs = 1000.0 * info.dwScale / info.dwRate;
  const double periodMs = view.timing(false).framePeriodMs;
  const double passMs = std::max<LONG>(view.frames(), 0) * std::max(frameMs, periodMs) + 2 * periodMs;
  return std::chrono::duration_cast<ClockTime>(std::chrono::duration<double, std::milli>(passMs)) +
         kSlack;
}

// The periods of the recording that were due by `time`.
Recording heardBy(ClockTime time) {
  Recording recording = platform::audio::memory::recording();
  if (recording.periodFrames == 0 || time < recording.startedAt) {
    recording.samples.clear();
    return recording;
  }
  const auto periods = std::size_t((time - recording.startedAt) / platform::audio::memory::kPeriod);
  const std::size_t frames = std::min(recording.frames(), periods * recording.periodFrames);
  recording.samples.resize(frames * recording.channels);
  return recording;
}

void fillCounts(const CountsNow& counts, PlayFacts& play) {
  play.framesDecoded = counts.decoded;
  play.framesUndrawn = counts.undrawn;
  play.framesFailed = counts.failed;
  play.soundBytes = counts.sound;
  play.silenceBytes = counts.silence;
}

}  // namespace

PlaybackResult runPlayback(CAviPlayer& player, platform::ManualClock& clock,
                           IDirectDraw* directDraw, const PlaybackRequest& request) {
  const PlayerView view(player);
  const PassEnd passEnd(view);
  const std::size_t firstDecoding = firstFrameDecoding(view);
  const ClockTime start = clock.now();
  const ClockTime limit = start + passLimit(view);
  PlaybackResult result;
  CountsNow counts = countsOf(player.Counts());
  std::vector<ClockTime> decodings(counts.decodings(), start);
  ClockTime now = start;

  const auto takePicture = [&] {
    if (!request.pictureFrame || result.picture) return;
    if (counts.decodings() <= firstDecoding + std::size_t(*request.pictureFrame)) return;
    result.picture = drawnPicture(player, directDraw, view.frameRect());
    result.pictureShownFrame = LONG(counts.decodings() - 1 - firstDecoding);
  };
  const auto finished = [&] { return !request.wholePass && result.picture; };

  takePicture();
  bool ended = !view.playing() || passEnd.reached(counts);
  while (!ended && !finished()) {
    const ClockTime target = now + kStep;
    clock.advance(kStep);
    const CountsNow after = countsOf(player.Counts());
    ended = passEnd.reached(after);
    if (ended) break;
    counts = after;
    now = target;
    decodings.resize(counts.decodings(), now);
    takePicture();
    if (now >= limit) {
      result.play.cutOff = true;
      break;
    }
  }

  fillCounts(counts, result.play);
  result.play.passMs = std::chrono::duration<double, std::milli>(now - start).count();
  if (decodings.size() > firstDecoding)
    result.decoded.assign(decodings.begin() + std::ptrdiff_t(firstDecoding), decodings.end());
  result.recording = heardBy(now);
  return result;
}

}  // namespace probe
