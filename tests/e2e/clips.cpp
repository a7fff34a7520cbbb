/*
 * Builds AVI test clips from a ClipSpec and recognises their frames on a captured screen. Writing
 * and checking share paletteColour and blockIndex, so the colours stored in the file are the ones
 * looked for later. writeClip pairs each picture with the stretch of soundTrack that soundFrameOf
 * assigns to it; playsIn polls blocksShown until the frame number it reads changes. The noise has
 * fixed seeds, so calling soundTrack again yields exactly the samples in the file.
 */
#include "tests/e2e/clips.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "tests/support/avi_writer.h"

namespace e2e {
namespace {

using testsupport::Bytes;

// Channel levels that survive both truncation and rounding to 5 or 6 bits.
constexpr std::array<BYTE, 4> kLevels = {0x00, 0x40, 0x80, 0xFF};

// Reads the index as three base-4 digits, lowest for red, then green, then blue. Index 27 is 3 + 2
// * 4 + 1 * 16, which gives 0xFF8040.
std::uint32_t paletteColour(int index) {
  return std::uint32_t(kLevels[index % 4]) << 16 | std::uint32_t(kLevels[index / 4 % 4]) << 8 |
         kLevels[index / 16 % 4];
}

// Neighbouring blocks differ, and block (0, 0) names the frame.
int blockIndex(int frame, int bx, int by) { return (frame + 5 * bx + 17 * by) % kColourCycle; }

// The ends of the cycle: index 0 takes level 0x00 in each channel, and 63 has the digits 3, 3, 3,
// so it is white as long as the last level is 0xFF.
constexpr int kBlack = 0;
constexpr int kWhite = kColourCycle - 1;
static_assert(kLevels[3] == 0xFF);

Bytes palette() {
  Bytes entries(256 * sizeof(RGBQUAD));
  for (int i = 0; i < kColourCycle; ++i) {
    const std::uint32_t colour = paletteColour(i);
    // RGBQUAD stores blue first, so the low byte of the colour leads.
    const RGBQUAD entry{BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16), 0};
    std::memcpy(&entries[std::size_t(i) * sizeof entry], &entry, sizeof entry);
  }
  return entries;
}

bool flashing(const ClipSpec& clip, int frame) {
  // The end is exclusive: a start of 10 with flashFrames 3 lights frames 10, 11 and 12.
  for (int start : clip.flashes)
    if (frame >= start && frame < start + clip.flashFrames) return true;
  return false;
}

// Palette indices, rows bottom-up, each padded to 4 bytes.
Bytes picture(const ClipSpec& clip, int frame) {
  const int stride = (clip.width + 3) / 4 * 4;
  Bytes pixels(std::size_t(stride) * clip.height);
  for (int y = 0; y < clip.height; ++y) {
    const int row = clip.height - 1 - y;
    for (int x = 0; x < clip.width; ++x) {
      int index = flashing(clip, frame) ? kWhite : kBlack;
      if (clip.picture == ClipSpec::Picture::blocks || clip.picture == ClipSpec::Picture::still) {
        const int shown = clip.picture == ClipSpec::Picture::still ? 0 : frame;
        // Uses y, not the flipped row, so by = 0 is the top. At width 160, x from 40 to 79 gives
        // bx = 1.
        index = blockIndex(shown, x * kBlocks / clip.width, y * kBlocks / clip.height);
      }
      pixels[std::size_t(row) * stride + x] = std::byte(index);
    }
  }
  return pixels;
}

// Noise from a linear congruential generator, a stream of its own per channel.
void addNoise(std::vector<std::int16_t>& track, int channels) {
  std::vector<std::uint32_t> state(static_cast<std::size_t>(channels));
  for (int c = 0; c < channels; ++c) state[std::size_t(c)] = 0x1234567u * std::uint32_t(c + 1);
  for (std::size_t i = 0; i < track.size(); ++i) {
    std::uint32_t& s = state[i % std::size_t(channels)];
    // The state wraps modulo 2^32. Samples come from its high half, as the low bits of such a
    // generator repeat quickly, and end up within -12000 to 12000.
    s = s * 1664525u + 1013904223u;
    track[i] = std::int16_t(int(s >> 16) % 24001 - 12000);
  }
}

// A click: 2 ms up, 2 ms down, at the start of each flash.
void addClicks(std::vector<std::int16_t>& track, const ClipSpec& clip) {
  // Sound frames in 2 ms: 96 at 48000 Hz. A click that would run past the track is cut off at its
  // end.
  const std::size_t half = std::size_t(clip.soundRate) / 500;
  for (int start : clip.flashes) {
    const std::size_t first = clip.soundFrameOf(start);
    for (std::size_t n = 0; n < 2 * half && first + n < clip.soundFrames(); ++n) {
      for (int c = 0; c < clip.channels; ++c) {
        track[(first + n) * std::size_t(clip.channels) + std::size_t(c)] = n < half ? 20000 : -20000;
      }
    }
  }
}

Bytes bytesOf(const std::vector<std::int16_t>& track, std::size_t firstFrame, std::size_t endFrame,
              int channels) {
  Bytes bytes((endFrame - firstFrame) * std::size_t(channels) * 2);
  std::memcpy(bytes.data(), &track[firstFrame * std::size_t(channels)], bytes.size());
  return bytes;
}

// Equal at the screen's depth; at hi-colour, where the decoder's rounding
// to 5 and 6 bits may differ from ours, one step apart per channel.
bool sameColour(std::uint32_t shown, std::uint32_t expected, int depth) {
  const std::uint32_t a = xsession::atDepth(shown, depth);
  const std::uint32_t b = xsession::atDepth(expected, depth);
  // The levels stay at least 8 steps apart even at 5 bits (0, 8, 16, 31), so one step of slack
  // cannot confuse two palette colours.
  const int tolerance = depth <= 16 ? 1 : 0;
  for (int shift : {0, 8, 16}) {
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  }
  return true;
}

}  // namespace

std::size_t ClipSpec::soundFrames() const { return soundFrameOf(frames); }

// Counts from the clip's start and rounds down, so rounding errors do not add up and each
// picture's sound ends where the next begins. At 30000/1001 pictures per second and 48000 Hz,
// pictures 1, 2 and 3 start at 1601, 3203 and 4804. The product needs 64 bits: at picture 100 it
// is 4,804,800,000.
std::size_t ClipSpec::soundFrameOf(int frame) const {
  return std::size_t(std::uint64_t(frame) * scale * std::uint64_t(soundRate) / rate);
}

std::uint32_t blockColour(int frame, int bx, int by) { return paletteColour(blockIndex(frame, bx, by)); }

bool isBlockColour(std::uint32_t shown, int frame, int bx, int by, int depth) {
  return sameColour(shown, blockColour(frame, bx, by), depth);
}

std::vector<std::int16_t> soundTrack(const ClipSpec& clip) {
  std::vector<std::int16_t> track(clip.soundFrames() * std::size_t(clip.channels));
  if (clip.sound == ClipSpec::Sound::noise) addNoise(track, clip.channels);
  if (clip.sound == ClipSpec::Sound::clicks) addClicks(track, clip);
  return track;
}

void writeClip(const std::filesystem::path& path, const ClipSpec& clip) {
  const BITMAPINFOHEADER format = testsupport::bitmapHeader(clip.width, clip.height, 8);
  const WAVEFORMATEX pcm = testsupport::pcmFormat(WORD(clip.channels), DWORD(clip.soundRate), 16);
  testsupport::AviWriter avi;
  const int video = clip.picture != ClipSpec::Picture::none
                        ? avi.addStream(testsupport::videoStream(
                              format, {.scale = clip.scale, .rate = clip.rate}, palette()))
                        : -1;
  const int sound = clip.sound != ClipSpec::Sound::none ? avi.addStream(testsupport::soundStream(pcm)) : -1;
  const std::vector<std::int16_t> track = soundTrack(clip);
  for (int n = 0; n < clip.frames; ++n) {
    if (video >= 0) avi.addChunk(video, picture(clip, n));
    if (sound >= 0) {
      avi.addChunk(sound, bytesOf(track, clip.soundFrameOf(n), clip.soundFrameOf(n + 1), clip.channels));
    }
  }
  avi.build().save(path);
}

// Each wait has the full timeout. A screen that fits no frame does not count as a change, and a
// still clip fails the second wait, since it keeps reading as frame 0.
bool playsIn(const Desktop& desktop, const xsession::Rect& area) {
  std::optional<int> first;
  const auto shown = [&] { return blocksShown(desktop.screen(), area, desktop.depth()); };
  return xsession::eventually([&] { return (first = shown()).has_value(); }, desktop.session().timeout()) &&
         xsession::eventually(
             [&] {
               const std::optional<int> now = shown();
               return now && *now != *first;
             },
             desktop.session().timeout());
}

std::optional<int> blocksShown(const xsession::Image& screen, const xsession::Rect& area, int depth) {
  const auto centre = [&](int block, int origin, int size) {
    // The block's middle, away from edges that scaling may blur: for size 160, block 1 lies 3 *
    // 160 / 8 = 60 from the origin.
    return origin + (2 * block + 1) * size / (2 * kBlocks);
  };
  const auto fits = [&](int frame) {
    for (int by = 0; by < kBlocks; ++by) {
      for (int bx = 0; bx < kBlocks; ++bx) {
        const std::uint32_t shown =
            screen.at(centre(bx, area.x, area.width), centre(by, area.y, area.height));
        if (!isBlockColour(shown, frame, bx, by, depth)) return false;
      }
    }
    return true;
  };
  // Block (0, 0) has a different colour in each of these frames, so at most one fits.
  for (int frame = 0; frame < kColourCycle; ++frame)
    if (fits(frame)) return frame;
  return std::nullopt;
}

}  // namespace e2e
