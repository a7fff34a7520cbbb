// A file as people's files usually are, XviD pictures with an MP3 track,
// opened in the real program: its sound reaches the sound server as
// ffmpeg decodes the track.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "sound_fixtures.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/sound_analysis.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

TEST(CompressedSound, AnXvidFileWithAnMp3TrackPlaysItsSound) {
  Desktop desktop(24, "xvid-mp3");
  const auto path = desktop.file("xvid-mp3.avi");
  // Noise, so that the recording finds its one place in the track; at the
  // sound server's own rate, so that nothing resamples it.
  soundtest::ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=4 "
                    "-f lavfi -i anoisesrc=color=pink:sample_rate=48000:duration=4:amplitude=0.5 "
                    "-ac 2 -c:v mpeg4 -vtag XVID -c:a libmp3lame -b:a 192k " + path.string());
  const Signal track = channelOf(soundtest::ffmpegDecode(path), 2, 0);
  auto recording = desktop.sound().record();
  desktop.openFile(path);
  std::this_thread::sleep_for(3s);
  recording->stop();
  recording->saveWav(desktop.session().artifacts() / "xvid-mp3.wav");

  const Signal recorded = channelOf(recording->samples(), 2, 0);
  const Alignment found = align(recorded, track);
  std::printf("[ mp3      ] the track at recorded frame %td, correlation %.4f\n", found.offset,
              found.correlation);
  ASSERT_GE(found.offset, 0) << "the track begins inside the recording";
  EXPECT_GT(found.correlation, 0.99);
  EXPECT_EQ(desktop.exit(), 0);
}

}  // namespace
