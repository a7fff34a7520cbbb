// The files that the end-to-end tests open, and how to recognise them on
// the screen and in a recording:
// - pictures of 4 x 4 blocks whose colours name the frame, in colours that
//   a hi-colour screen shows exactly;
// - sound tracks of noise, so that a recording finds its place in them;
// - black pictures that flash white in the frames in which the track clicks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/xsession/image.h"
#include "tests/xsession/session.h"
#include "win32.h"

namespace e2e {

inline constexpr int kBlocks = 4;       // a picture is kBlocks x kBlocks blocks
inline constexpr int kColourCycle = 64;  // frames n and n + 64 look alike

struct ClipSpec {
  // still: every frame shows frame 0's blocks.
  enum class Picture { none, blocks, still, flashes };
  enum class Sound { none, noise, clicks };

  Picture picture = Picture::blocks;
  int width = 160;
  int height = 120;
  int frames = 150;
  DWORD rate = 25;  // frames per second: rate / scale
  DWORD scale = 1;
  // Flashes: the frames at which a white flash starts, and how long it lasts.
  std::vector<int> flashes;
  int flashFrames = 3;

  Sound sound = Sound::none;
  int soundRate = 48000;
  int channels = 2;

  double framesPerSecond() const { return double(rate) / scale; }
  double seconds() const { return frames / framesPerSecond(); }
  std::size_t soundFrames() const;
  // The first sound frame of picture n.
  std::size_t soundFrameOf(int frame) const;
};

// Block (bx, by) of frame n of a block picture.
std::uint32_t blockColour(int frame, int bx, int by);
// Whether a colour shown on a screen of this depth is this block's colour.
bool isBlockColour(std::uint32_t shown, int frame, int bx, int by, int depth);

void writeClip(const std::filesystem::path& path, const ClipSpec& clip);
// The clip's sound track, channels interleaved.
std::vector<std::int16_t> soundTrack(const ClipSpec& clip);

// The frame (counted modulo kColourCycle) whose blocks the screen shows,
// scaled into `area`, at the screen's depth; nothing when no frame fits.
// At hi-colour a channel may be one step off.
std::optional<int> blocksShown(const xsession::Image& screen, const xsession::Rect& area, int depth);

// A block clip plays in that area of the window: eventually it shows a
// frame, and then another.
bool playsIn(const Desktop& desktop, const xsession::Rect& area);

}  // namespace e2e
