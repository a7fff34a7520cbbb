// The demo clip the build made: its streams as ffprobe reads them, and the
// sound-and-video player that the Open command chooses for it, playing the
// moving picture and the tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "PlayerChoice.h"
#include "dsound.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "tests/player/player_fixture.h"

namespace {

using namespace std::chrono_literals;
using Fields = std::map<std::string, std::string>;

// ffprobe's view of each stream, as key=value pairs.
std::vector<Fields> probedStreams(const char* path) {
  const std::string command = std::string("ffprobe -v error -count_frames -show_streams ") + path;
  std::vector<Fields> streams;
  FILE* output = popen(command.c_str(), "r");
  if (!output) return streams;
  char line[512];
  while (std::fgets(line, sizeof line, output)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text == "[STREAM]") streams.emplace_back();
    const auto equals = text.find('=');
    if (!streams.empty() && equals != std::string::npos)
      streams.back()[text.substr(0, equals)] = text.substr(equals + 1);
  }
  pclose(output);
  return streams;
}

TEST(DemoClip, FfprobeFindsFiveSecondsOfPictureAndSixteenBitStereoSound) {
  const std::vector<Fields> streams = probedStreams(AVISHOW_DEMO_CLIP);
  ASSERT_EQ(streams.size(), 2u) << AVISHOW_DEMO_CLIP;
  const Fields video{{"codec_type", "video"}, {"codec_name", "rawvideo"}, {"width", "320"},
                     {"height", "240"}, {"r_frame_rate", "25/1"}, {"nb_read_frames", "125"}};
  const Fields sound{{"codec_type", "audio"}, {"codec_name", "pcm_s16le"}, {"sample_rate", "44100"},
                     {"channels", "2"}, {"bits_per_sample", "16"}, {"nb_read_frames", "250"}};
  for (const auto& [stream, expected] : {std::pair{0, video}, std::pair{1, sound}}) {
    for (const auto& [key, value] : expected) {
      EXPECT_EQ(streams[std::size_t(stream)].count(key) ? streams[std::size_t(stream)].at(key) : "(none)", value)
          << "stream " << stream << ": " << key;
    }
  }
}

class DemoClipPlayback : public playertest::ManualClockTest {
 protected:
  // The device at the clip's own rate, so that the tone arrives unchanged.
  platform::audio::memory::ScopedMemoryAudio audio_{{.frequency = 44100}};
};

TEST_F(DemoClipPlayback, TheSoundPlayerShowsTheBoxMovingAndPlaysTheTone) {
  IDirectSound* directSound = nullptr;
  ASSERT_EQ(DirectSoundCreate(NULL, &directSound, NULL), DS_OK);
  ASSERT_EQ(directSound->SetCooperativeLevel(openWindow({0, 0, 512, 384}), DSSCL_NORMAL), DS_OK);
  PlayerChoice choice = ChoosePlayer(AVISHOW_DEMO_CLIP, directDraw(), directSound);
  ASSERT_TRUE(choice.pPlayer) << "refused: " << (choice.failures.empty() ? "" : choice.failures.back());
  EXPECT_TRUE(choice.failures.empty()) << "the sound-and-video player refused it: " << choice.failures.front();
  CAviPlayer& player = *choice.pPlayer;
  ASSERT_EQ(player.Start(), TRUE);

  // The white box starts at the left and travels right over the bars.
  const auto pictureAt = [&](int x, int y) {
    auto surface = target(320, 240);
    player.BltFastTo(0, 0, surface.get());
    return playertest::colourBits(display_, ddraw_test::read(surface.get()).at(x, y));
  };
  constexpr std::uint32_t kWhite = 0xFFFFFF, kFirstBar = 0xBFBFBF;
  EXPECT_EQ(pictureAt(20, 90), kWhite) << "the box at the start";
  EXPECT_EQ(pictureAt(130, 90), 0x00BFBFu) << "the second bar, yellow";
  clock_->advance(1000ms);
  EXPECT_EQ(pictureAt(20, 90), kFirstBar) << "the box has left after a second";
  EXPECT_EQ(pictureAt(130, 90), kWhite) << "the box a second later";

  // The last half second heard: a 440 Hz tone a quarter of full scale, the
  // same on both channels.
  const platform::audio::memory::Recording played = audio_.recording();
  ASSERT_GE(played.frames(), 44100u / 2) << "frames played";
  const std::size_t first = played.frames() - 44100 / 2;
  double squares = 0;
  int crossings = 0;
  for (std::size_t frame = first; frame < played.frames(); ++frame) {
    const std::int16_t left = played.sample(frame, 0);
    ASSERT_EQ(left, played.sample(frame, 1)) << "frame " << frame;
    squares += double(left) * left;
    if (frame > first && (played.sample(frame - 1, 0) < 0) != (left < 0)) ++crossings;
  }
  const double rms = std::sqrt(squares / double(44100 / 2));
  EXPECT_NEAR(rms, 0.25 * 32767 / std::sqrt(2.0), 100) << "the tone's level";
  EXPECT_NEAR(crossings, 440, 2) << "zero crossings in half a second";

  player.Stop();
  choice.pPlayer.reset();
  directSound->Release();
}

}  // namespace
