// avishow as a person uses it, at true colour and at hi-colour: files
// opened through the real Open dialog, their pictures read back from the
// screen, Blown and Small, the About box, the boxes for files that do not
// play, File, Exit; the sound recorded from a sound server of the test's
// own and found in the file's track.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/e2e/clips.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/sound_analysis.h"

namespace {

using namespace e2e;
using xsession::Image;
using xsession::Rect;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kWidth = 512;
constexpr int kHeight = 384;

// A clip with pictures and a noise track of 48 kHz stereo, the sound
// server's own format: what reaches the sink is the track itself.
const ClipSpec kMusic{.sound = ClipSpec::Sound::noise};
// Pictures only, smaller than the first clip's.
const ClipSpec kPictures{.width = 96, .height = 72};
const ClipSpec kVoice{.picture = ClipSpec::Picture::none, .sound = ClipSpec::Sound::noise};

class MenuTest : public testing::TestWithParam<int> {
 protected:
  explicit MenuTest(const std::string& name)
      : desktop_(GetParam(), name + "-depth" + std::to_string(GetParam())) {}

  std::filesystem::path clip(const std::string& name, const ClipSpec& spec) {
    const auto path = desktop_.file(name);
    writeClip(path, spec);
    return path;
  }
  Rect natural(const ClipSpec& spec) const { return {0, desktop_.pictureTop(), spec.width, spec.height}; }
  Rect blown() const { return {0, desktop_.pictureTop(), kWidth, kHeight}; }

  // The frame the area shows once it shows one; nothing after the timeout.
  std::optional<int> waitForFrame(const Rect& area) {
    std::optional<int> frame;
    xsession::eventually([&] { return (frame = blocksShown(desktop_.screen(), area, depth())); },
                         desktop_.session().timeout());
    return frame;
  }
  // Playing: the area goes on to show another frame than `frame`.
  bool movesOnFrom(int frame, const Rect& area) {
    return xsession::eventually(
        [&] {
          const auto now = blocksShown(desktop_.screen(), area, depth());
          return now && *now != frame;
        },
        desktop_.session().timeout());
  }
  // The screen stops changing: once the window has redrawn what a box
  // covered, two looks a while apart find the same.
  bool standsStill() {
    return xsession::eventually(
        [&] {
          const Image before = desktop_.screen();
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return desktop_.screen().xrgb == before.xrgb;
        },
        desktop_.session().timeout());
  }
  int depth() const { return GetParam(); }

  Desktop desktop_;
};

class PlayingWithSound : public MenuTest {
 protected:
  PlayingWithSound() : MenuTest("playing") {}
};

class FilesThatPlayNoSound : public MenuTest {
 protected:
  FilesThatPlayNoSound() : MenuTest("no-sound") {}
};

std::string inMilliseconds(Clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", Ms(d).count());
  return text;
}

// The recording holds the track from some frame on, in order and complete,
// in both channels, then after a short silence the track again: the file
// loops. Reports the alignment.
void expectTheTrackInOrder(const xsession::Recording& recording, const ClipSpec& clip,
                           Clock::time_point opened) {
  const std::vector<std::int16_t> recorded = recording.samples();
  const std::vector<std::int16_t> track = soundTrack(clip);
  const Signal left = channelOf(recorded, 2, 0);
  const Signal trackLeft = channelOf(track, 2, 0);
  const Alignment found = align(left, trackLeft);
  const double right = correlationAt(channelOf(recorded, 2, 1), channelOf(track, 2, 1),
                                     found.offset, 0, left.size());
  const auto start = recording.timeOf(double(found.offset));
  std::printf("[ sound    ] the track's first frame at recorded frame %td, %s after Open's Return;"
              " correlation %.4f left, %.4f right, over %.2f s\n",
              found.offset, inMilliseconds(start - opened).c_str(), found.correlation, right,
              double(left.size() - std::size_t(std::max<std::ptrdiff_t>(found.offset, 0))) / 48000);
  testing::Test::RecordProperty("track_offset_ms", std::to_string(Ms(start - opened).count()));
  testing::Test::RecordProperty("track_correlation", std::to_string(found.correlation));
  ASSERT_GE(found.offset, 0) << "the track begins inside the recording";
  EXPECT_GT(found.correlation, 0.99);
  EXPECT_GT(right, 0.99) << "the right channel in its place";

  // Every 10 ms from there to the end of the recording: no gap, no repeat.
  const std::size_t segment = 480;
  const std::size_t end = std::min(left.size(), std::size_t(found.offset) + trackLeft.size());
  for (std::size_t from = std::size_t(found.offset); from + segment <= end; from += segment) {
    const double c = correlationAt(left, trackLeft, found.offset, from, from + segment);
    ASSERT_GT(c, 0.99) << "at " << double(from - std::size_t(found.offset)) / 48 << " ms of the track";
  }

  // Then silence, frame 0's sound and the track again: frame 0's sound
  // plays twice, as at the start, and the track aligns at its second time.
  const std::size_t trackEnd = std::size_t(found.offset) + trackLeft.size();
  ASSERT_GT(left.size(), trackEnd + 24000) << "the recording goes on past the end of the track";
  const Signal afterTheEnd(left.begin() + std::ptrdiff_t(trackEnd), left.end());
  const Alignment again = align(afterTheEnd, trackLeft);
  std::printf("[ sound    ] again %.1f ms after the track's end; correlation %.4f\n",
              double(again.offset) / 48, again.correlation);
  EXPECT_GT(again.correlation, 0.99) << "the track again";
  EXPECT_GE(again.offset, 0);
  EXPECT_LT(again.offset, 48 * 250) << "after a short silence";
}

// The About box as a person reads it: rows of text one under another,
// each centred on the same column, the last of them (the button's "OK")
// below the text; at least five rows of text, the third line of the text
// wrapped or not, all inside the box.
void expectCentredLinesOverTheButton(const Image& box) {
  ASSERT_GT(box.width, 0);
  std::vector<xsession::Span> rows;  // bands of rows holding dark pixels
  for (int y = 0; y < box.height; ++y) {
    const bool text = !xsession::wordsIn(box, y, y + 1, box.width).empty();
    if (text && (rows.empty() || rows.back().end != y)) rows.push_back({y, y + 1});
    if (text) rows.back().end = y + 1;
  }
  ASSERT_GE(rows.size(), 6u) << "five rows of text and the button's";
  const auto& button = rows.back();
  EXPECT_GT(button.begin, rows[rows.size() - 2].end + 10) << "the button below the text";
  EXPECT_GT(rows.front().begin, 0) << "the first line not cut off at the top";
  EXPECT_LT(button.end, box.height) << "the button not cut off at the bottom";
  std::optional<int> centre;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const auto words = xsession::wordsIn(box, rows[i].begin, rows[i].end, 12);
    ASSERT_FALSE(words.empty());
    EXPECT_GT(words.front().begin, 0) << "row " << i << " not cut off at the left";
    EXPECT_LT(words.back().end, box.width) << "row " << i << " not cut off at the right";
    const int middle = words.front().begin + words.back().end;  // twice the centre
    if (!centre) centre = middle;
    EXPECT_NEAR(middle, *centre, 6) << "row " << i << " centred like the first";
  }
}

}  // namespace

TEST_P(PlayingWithSound, NaturalSizeBlownSmallAndAboutWhileTheTrackPlaysOn) {
  const auto music = clip("music.avi", kMusic);
  auto recording = desktop_.sound().record();
  desktop_.shot("01-started");

  desktop_.openFile(music, "02-open-dialog");
  const auto opened = Clock::now();
  const auto first = waitForFrame(natural(kMusic));
  SCOPED_TRACE("screenshot: " + desktop_.shot("03-playing").string());
  ASSERT_TRUE(first) << "the file's pictures at natural size at the top-left";
  const std::uint32_t back = desktop_.backColour();
  EXPECT_EQ(desktop_.screen().at(300, 200), back) << "the rest as it was";
  EXPECT_TRUE(movesOnFrom(*first, natural(kMusic))) << "it plays";

  desktop_.clickMenu(2);
  const auto stretched = waitForFrame(blown());
  SCOPED_TRACE("screenshot: " + desktop_.shot("04-blown").string());
  ASSERT_TRUE(stretched) << "Blown: stretched over the drawing area";

  desktop_.press({"alt+s"});
  ASSERT_TRUE(xsession::eventually([&] { return !blocksShown(desktop_.screen(), blown(), depth()); },
                                   desktop_.session().timeout()));
  const auto again = waitForFrame(natural(kMusic));
  SCOPED_TRACE("screenshot: " + desktop_.shot("05-small-again").string());
  ASSERT_TRUE(again) << "Small: natural size again";
  // Around it, the last stretched picture stays while the file plays on.
  const Image around = desktop_.screen();
  EXPECT_TRUE(movesOnFrom(*again, natural(kMusic)));
  const Image later = desktop_.screen();
  // One block in 64 is black like the back colour: the three blocks looked
  // at are of different colours, so at most one of them can be.
  int stretchedBlocks = 0;
  for (const auto& [x, y] : {std::pair{300, 100}, {100, 300}, {450, 330}}) {
    if (around.at(x, y + desktop_.pictureTop()) != back) ++stretchedBlocks;
    EXPECT_EQ(around.at(x, y + desktop_.pictureTop()), later.at(x, y + desktop_.pictureTop()))
        << x << ", " << y;
  }
  EXPECT_GE(stretchedBlocks, 2) << "the stretched picture around the small one";

  desktop_.press({"alt+a"});
  const Window about = desktop_.waitForBox("About");
  expectCentredLinesOverTheButton(desktop_.look(about));
  desktop_.closeWithReturn(about, "06-about");
  const auto afterAbout = waitForFrame(natural(kMusic));
  ASSERT_TRUE(afterAbout) << "nothing else changed: Small";
  EXPECT_TRUE(movesOnFrom(*afterAbout, natural(kMusic))) << "and playing";

  // On past the end of the track, to hear the loop.
  std::this_thread::sleep_until(opened + std::chrono::milliseconds(int(1000 * kMusic.seconds())) +
                                std::chrono::seconds(2));
  recording->stop();
  recording->saveWav(desktop_.session().artifacts() / "sound.wav");
  expectTheTrackInOrder(*recording, kMusic, opened);
  EXPECT_EQ(desktop_.exit(), 0) << "File, Exit ends the program";
}

TEST_P(FilesThatPlayNoSound, PicturesOnlyPlaySilentlyAndFilesWithoutPicturesGetTheirBox) {
  desktop_.openFile(clip("music.avi", kMusic));
  ASSERT_TRUE(waitForFrame(natural(kMusic)));

  desktop_.openFile(clip("pictures.avi", kPictures));
  const auto shown = waitForFrame(natural(kPictures));
  // The first file's player had stopped before this picture was drawn; the
  // sound server may still play the little of it that it holds.
  const auto quietFrom = Clock::now() + std::chrono::milliseconds(200);
  auto silence = desktop_.sound().record();
  SCOPED_TRACE("screenshot: " + desktop_.shot("07-pictures-only").string());
  ASSERT_TRUE(shown) << "the second file's pictures at natural size";
  const std::uint32_t remains = desktop_.screen().at(140, desktop_.pictureTop() + 105);
  bool ofTheFirstFile = false;
  for (int f = 0; f < kColourCycle; ++f) {
    ofTheFirstFile = ofTheFirstFile || isBlockColour(remains, f, 3, 3, depth());
  }
  EXPECT_TRUE(ofTheFirstFile) << "the first file's picture stays around the smaller one";
  EXPECT_TRUE(movesOnFrom(*shown, natural(kPictures))) << "it plays";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  silence->stop();
  const Signal recorded = channelOf(silence->samples(), 2, 0);
  const auto quiet = std::size_t(std::max(0.0, silence->frameAt(quietFrom)));
  EXPECT_GT(recorded.size(), quiet + 24000);
  EXPECT_EQ(peak(recorded, quiet, recorded.size()), 0) << "silently";

  desktop_.cancelOpen();
  const auto playingOn = waitForFrame(natural(kPictures));
  ASSERT_TRUE(playingOn);
  EXPECT_TRUE(movesOnFrom(*playingOn, natural(kPictures))) << "a cancelled Open: playing goes on";

  std::ofstream(desktop_.file("notes.avi")) << "a few words, not a movie\n";
  for (const auto& [file, name] :
       {std::pair{clip("voice.avi", kVoice), "08-sound-only"}, {desktop_.file("notes.avi"), "09-not-avi"}}) {
    SCOPED_TRACE(name);
    desktop_.openFile(file);
    desktop_.closeWithReturn(desktop_.waitForBox("avishow"), name);
    EXPECT_TRUE(standsStill()) << "nothing plays";
    EXPECT_TRUE(blocksShown(desktop_.screen(), natural(kPictures), depth())) << "the last picture stays";
  }
  EXPECT_EQ(desktop_.exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, PlayingWithSound, testing::Values(24, 16),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Depths, FilesThatPlayNoSound, testing::Values(24, 16),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });
