/*
 * Gathers the facts on one file, from its streams to what a pass through it plays. probeFile reads
 * the streams first, since the sound format found there sets up the memory audio device, then has
 * ChoosePlayer open the file and notes the chosen player's setup. When a pass or a frame is asked
 * for, play runs the started player, writes the picture and wave file, and for a whole pass with
 * sound measures it against the pictures. An output that cannot be written is noted in
 * facts.errors and does not stop the rest.
 */
#include "probe_file.h"

#include "PlayerChoice.h"
#include "headless_devices.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "platform/win32/clock.h"
#include "playback.h"
#include "player_view.h"
#include "sound_sync.h"
#include "sound_track.h"
#include "stream_facts.h"
#include "wave_file.h"

namespace probe {
namespace {

namespace memory = platform::audio::memory;

constexpr DWORD kLeastDeviceRate = 1000;
constexpr DWORD kGreatestDeviceRate = 192000;

// A device in the track's own rate and channels, so that it takes the
// track's samples unchanged, where its whole 10 ms periods allow; else the
// least multiple of the track's rate that they allow.
memory::DeviceSettings deviceFor(const std::optional<SoundFormatFacts>& sound) {
  memory::DeviceSettings settings;
  if (!sound || sound->samplesPerSec == 0) return settings;
  if (sound->channels == 1 || sound->channels == 2) settings.channels = sound->channels;
  // A 10 ms period holds rate / 100 frames, so the rate must divide by 100: 11025 Hz is tried at
  // 11025, 22050 and 33075 and settles on 44100, while 8000 Hz is taken as it is. When no multiple
  // up to the greatest rate fits, the device keeps its default frequency.
  for (DWORD rate = sound->samplesPerSec; rate <= kGreatestDeviceRate; rate += sound->samplesPerSec) {
    if (rate >= kLeastDeviceRate && rate % 100 == 0) {
      settings.frequency = rate;
      break;
    }
  }
  return settings;
}

// Stops the player before it is deleted, as the window does.
class StartedPlayer {
 public:
  explicit StartedPlayer(CAviPlayer& player) : player_(player), started_(player.Start()) {}
  // Stop is called whatever Start returned.
  ~StartedPlayer() { player_.Stop(); }
  StartedPlayer(const StartedPlayer&) = delete;
  StartedPlayer& operator=(const StartedPlayer&) = delete;
  bool started() const { return started_; }

 private:
  CAviPlayer& player_;
  bool started_;
};

void writeOutputs(const PlaybackResult& result, const ProbeRequest& request, FileFacts& facts) {
  if (request.frame) {
    if (!result.picture) {
      facts.errors.push_back("frame " + std::to_string(*request.frame) +
                             " is not decoded in a pass through the file");
    } else if (!writePng(*result.picture, request.pngPath)) {
      facts.errors.push_back("cannot write " + request.pngPath);
    } else {
      // One clock step can decode several frames, so the picture may show a later frame than the
      // one asked for; both numbers are kept.
      facts.picture = PictureFacts{*request.frame, result.pictureShownFrame, request.pngPath};
    }
  }
  if (!request.wavPath.empty()) {
    if (writeWav(result.recording, request.wavPath))
      facts.wavPath = request.wavPath;
    else
      facts.errors.push_back("cannot write " + request.wavPath);
  }
}

void measureSound(const PlaybackResult& result, const PlayerView& view, const FileFacts& facts,
                  PlayFacts& play) {
  const auto track = readSoundTrack(facts.path.c_str());
  const auto sound = firstSoundFormat(facts);
  if (!track || !sound || sound->blockAlign == 0) {
    play.syncNote = "not measured: the track is not 8- or 16-bit PCM";
    return;
  }
  const AVISTREAMINFOA& video = view.videoInfo();
  // Rate and scale place a frame in the track: at rate 25, scale 1 and 22050 Hz, frame 50 belongs
  // to sound frame 44100.
  measureSync({result.recording, *track, result.shown, video.dwRate, video.dwScale}, play);
}

void play(CAviPlayer& player, platform::ManualClock& clock, IDirectDraw* directDraw,
          const ProbeRequest& request, bool started, FileFacts& facts) {
  const PlayerView view(player);
  const PlaybackResult result =
      runPlayback(player, clock, directDraw, {.wholePass = request.play, .pictureFrame = request.frame});
  writeOutputs(result, request, facts);
  // A request for a frame alone ends here, with its picture handled but no play facts.
  if (!request.play) return;
  PlayFacts playFacts = result.play;
  playFacts.started = started;
  if (view.hasSound()) measureSound(result, view, facts, playFacts);
  facts.play = playFacts;
}

}  // namespace

FileFacts probeFile(const std::string& path, const ProbeRequest& request) {
  FileFacts facts;
  facts.path = path;
  readStreamFacts(facts);

  // Locals are destroyed in reverse order, so the clock and the audio device outlast the started
  // player's Stop.
  platform::ScopedManualClock clock;
  const memory::ScopedMemoryAudio audio(deviceFor(firstSoundFormat(facts)));
  const HeadlessDevices devices;
  PlayerChoice choice = ChoosePlayer(path.c_str(), devices.directDraw(), devices.directSound());
  facts.failures = choice.failures;
  if (!choice.pPlayer) return facts;

  CAviPlayer& player = *choice.pPlayer;
  const PlayerView view(player);
  facts.player = view.className();
  facts.decompressor = view.decompressorName();
  facts.output = view.output();
  if (view.hasSound()) {
    const auto* bytes = reinterpret_cast<const std::byte*>(&view.soundFormat());
    facts.soundPlayed = soundFormat(std::vector<std::byte>(bytes, bytes + sizeof(WAVEFORMATEX)));
    facts.soundDecoded = view.soundDecoded();
  }
  const StartedPlayer started(player);
  facts.timing = view.timing();
  if (request.play || request.frame)
    play(player, *clock, devices.directDraw(), request, started.started(), facts);
  return facts;
}

}  // namespace probe
