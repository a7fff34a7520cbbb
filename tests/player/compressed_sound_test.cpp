// Compressed sound tracks through the sound player, as files written by
// ffmpeg hold them: the sound that reaches the device over a pass is
// ffmpeg's own decode of the track; a track the converter refuses leaves the
// pictures to the video player.
#include <chrono>

#include "sound_fixture.h"
#include "sound_fixtures.h"

namespace playertest {
namespace {

using namespace std::chrono_literals;
using platform::ClockTime;

// One format to test. The channels and frequency set both the encoded clip and the device, so the
// recording can be set against the decode with no resampling between them.
struct Track {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* ffmpegOptions;
  WORD channels;
  DWORD frequency;
};

class CompressedSound : public SoundPlayerTest, public testing::WithParamInterface<Track> {
 protected:
  testsupport::TempDir files_;
};

TEST_P(CompressedSound, ReachesTheDeviceAsFfmpegDecodesIt) {
  const Track& t = GetParam();
  const auto file = soundtest::soundClip(files_, "track.avi", t.ffmpegOptions,
                                         t.channels, int(t.frequency));
  sound_.open({.frequency = t.frequency, .channels = t.channels});
  SoundPlayerProbe player(file.c_str(), directDraw(), sound_.get(), TRUE);
  ASSERT_EQ(player.Start(), TRUE) << t.name;
  clock_->advance(ClockTime(1500ms));
  // Copied before Stop(), so that nothing stopping does to the device enters the comparison.
  const platform::audio::memory::Recording rec = sound_.recording();
  player.Stop();

  // Decoded from the same encoded file, so what a lossy codec drops is missing on both sides.
  const soundtest::Samples theirs = soundtest::ffmpegDecode(file);
  // Skips the device's silence before the track, judged by the first channel alone.
  std::size_t first = 0;
  while (first < rec.frames() && rec.sample(first, 0) == 0) ++first;
  ASSERT_LT(first, rec.frames()) << t.name << ": no sound";
  // Samples are interleaved: with 2 channels, frame 100 starts at sample 200.
  const soundtest::Samples ours(rec.samples.begin() + std::ptrdiff_t(first * t.channels),
                                rec.samples.end());
  const soundtest::Likeness likeness = soundtest::compare(theirs, ours, t.channels, 2048);
  EXPECT_GT(likeness.correlation, 0.99) << t.name << " at a lag of " << likeness.lag;
  // A close match over a short stretch would prove little.
  EXPECT_GT(likeness.compared, std::size_t(t.frequency)) << t.name;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CompressedSound,
    testing::Values(Track{"MP3", "-c:a libmp3lame -b:a 128k", 2, 44100},
                    Track{"AC3", "-c:a ac3", 2, 48000},
                    Track{"AAC", "-c:a aac", 2, 48000},
                    Track{"ImaAdpcm", "-c:a adpcm_ima_wav", 1, 22000},
                    Track{"MuLaw", "-c:a pcm_mulaw", 1, 8000}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs once and without a parameter, so GetParam() can't be used here.
TEST_F(CompressedSound, ATrackTheConverterRefusesLeavesThePicturesToTheVideoPlayer) {
  const auto file = soundtest::soundClip(files_, "refused.avi", "-c:a libmp3lame", 2, 44100);
  sound_.open();
  // Set before the player is built, as the constructor itself must throw.
  platform::faults::inject("acmStreamOpen", 1, ACMERR_NOTPOSSIBLE);
  try {
    SoundPlayerProbe player(file.c_str(), directDraw(), sound_.get(), TRUE);
    ADD_FAILURE() << "constructed";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "InitSound failed for AVI-File");
  }
}

}  // namespace
}  // namespace playertest
