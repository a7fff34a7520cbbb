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
// The main window's pace: a pair of presentation passes every 42 ms.
constexpr std::chrono::milliseconds kPresentationPace{42};
// The longest pass played: the device's recording grows with it (10 MiB a
// minute at 44.1 kHz stereo), and a file of many empty frames could
// otherwise ask for days.
constexpr std::chrono::minutes kLongestPass{10};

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

// Seen after a step: the player counts a pass as it begins the file again
// (a video player of no frames has no pass at all), or playback ended.
class PassEnd {
 public:
  explicit PassEnd(const PlayerView& view) : view_(view), passes_(view.passes()) {}
  bool reached() const {
    if (!view_.hasSound() && view_.frames() <= 0) return true;
    return view_.passes() != passes_ || view_.phase() == PlayerPhase::Ended;
  }

 private:
  const PlayerView& view_;
  DWORD passes_;
};

ClockTime passLimit(const PlayerView& view) {
  const AVISTREAMINFOA& info = view.videoInfo();
  const double frameMs = 1000.0 * info.dwScale / info.dwRate;
  const double periodMs = view.timing().framePeriodMs;
  const double passMs = std::max<LONG>(view.frames(), 0) * std::max(frameMs, periodMs) + 2 * periodMs;
  const ClockTime limit =
      std::chrono::duration_cast<ClockTime>(std::chrono::duration<double, std::milli>(passMs)) + kSlack;
  return std::min<ClockTime>(limit, kLongestPass);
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

class Pass {
 public:
  Pass(CAviPlayer& player, platform::ManualClock& clock, IDirectDraw* directDraw,
       const PlaybackRequest& request)
      : player_(player),
        clock_(clock),
        directDraw_(directDraw),
        request_(request),
        view_(player),
        end_(view_),
        firstDecoding_(firstFrameDecoding(view_)),
        start_(clock.now()),
        limit_(start_ + passLimit(view_)),
        now_(start_),
        counts_(countsOf(player.Counts())),
        decodings_(counts_.decodings(), start_),
        window_(frameSurface(directDraw, view_.frameRect())),
        nextPair_(start_ + kPresentationPace) {}

  PlaybackResult run() {
    takePicture();
    if (view_.playing() && !end_.reached()) {
      while (!finished() && step()) takePicture();
    }
    return finish();
  }

 private:
  // One millisecond; false when it began the next pass (and is left out)
  // or reached the limit.
  bool step() {
    clock_.advance(kStep);
    const CountsNow after = countsOf(player_.Counts());
    if (end_.reached()) return false;
    counts_ = after;
    // The clock's own time, not a count of the steps: a tick that sleeps on
    // the timer thread (the sound player's beat shift) moves it on further.
    now_ = clock_.now();
    decodings_.resize(counts_.decodings(), now_);
    result_.play.cutOff = now_ >= limit_;
    if (now_ >= nextPair_) present();
    return !result_.play.cutOff;
  }

  void present() {
    if (window_) for (int pass = 0; pass < 2; ++pass) player_.BltFastTo(0, 0, window_.get());
    pairs_.push_back(now_);
    nextPair_ = now_ + kPresentationPace;
  }

  // Frame n reaches the window with the first pair after its decoding,
  // unless a later frame was decoded before that pair.
  std::vector<std::optional<ClockTime>> shownFrames() const {
    std::vector<std::optional<ClockTime>> shown;
    auto pair = pairs_.begin();
    for (std::size_t n = firstDecoding_; n < decodings_.size(); ++n) {
      pair = std::lower_bound(pair, pairs_.end(), decodings_[n]);
      const bool replaced = pair == pairs_.end() || (n + 1 < decodings_.size() && decodings_[n + 1] <= *pair);
      shown.push_back(replaced ? std::nullopt : std::optional<ClockTime>(*pair));
    }
    return shown;
  }

  void takePicture() {
    if (!request_.pictureFrame || result_.picture) return;
    if (counts_.decodings() <= firstDecoding_ + std::size_t(*request_.pictureFrame)) return;
    result_.picture = drawnPicture(player_, directDraw_, view_.frameRect());
    result_.pictureShownFrame = LONG(counts_.decodings() - 1 - firstDecoding_);
  }

  bool finished() const { return !request_.wholePass && result_.picture; }

  PlaybackResult finish() {
    fillCounts(counts_, result_.play);
    result_.play.passMs = std::chrono::duration<double, std::milli>(now_ - start_).count();
    result_.shown = shownFrames();
    result_.recording = heardBy(now_);
    return std::move(result_);
  }

  CAviPlayer& player_;
  platform::ManualClock& clock_;
  IDirectDraw* directDraw_;
  const PlaybackRequest& request_;
  const PlayerView view_;
  const PassEnd end_;
  const std::size_t firstDecoding_;
  const ClockTime start_;
  const ClockTime limit_;
  ClockTime now_;
  CountsNow counts_;
  std::vector<ClockTime> decodings_;  // when each decoding happened, in order
  const ComRef<IDirectDrawSurface> window_;  // what the window's passes copy into
  std::vector<ClockTime> pairs_;            // when each pair of passes came
  ClockTime nextPair_;
  PlaybackResult result_;
};

}  // namespace

PlaybackResult runPlayback(CAviPlayer& player, platform::ManualClock& clock,
                           IDirectDraw* directDraw, const PlaybackRequest& request) {
  return Pass(player, clock, directDraw, request).run();
}

}  // namespace probe
