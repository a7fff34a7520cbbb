// Writes the demo clip: five seconds of a moving test picture with a tone,
// 320 x 240 at 25 frames per second, uncompressed 8-bit palettised video and
// 16-bit stereo PCM at 44.1 kHz, interleaved one frame at a time. Every
// motion and the tone repeat whole within the five seconds, so the clip
// loops without a jump or a click.
//   avishow_demo_clip OUT.avi
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>

#include "avi_writer.h"

namespace {

using testsupport::Bytes;

constexpr LONG kWidth = 320;
constexpr LONG kHeight = 240;
constexpr DWORD kFramesPerSecond = 25;
constexpr int kFrames = 5 * kFramesPerSecond;
constexpr DWORD kSampleRate = 44100;
constexpr std::size_t kSamplesPerFrame = kSampleRate / kFramesPerSecond;
constexpr double kToneHz = 440;  // 2200 whole cycles in five seconds
constexpr double kToneLevel = 0.25;

// Palette indices.
enum Colour : std::uint8_t { black, white, yellow, cyan, green, magenta, red, blue, grey, darkGrey, lightGrey };
constexpr std::array<RGBQUAD, 11> kColours = {{
    // rgbBlue, rgbGreen, rgbRed: the bars at 75 %.
    {0x00, 0x00, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0}, {0x00, 0xBF, 0xBF, 0}, {0xBF, 0xBF, 0x00, 0},
    {0x00, 0xBF, 0x00, 0}, {0xBF, 0x00, 0xBF, 0}, {0x00, 0x00, 0xBF, 0}, {0xBF, 0x00, 0x00, 0},
    {0x80, 0x80, 0x80, 0}, {0x30, 0x30, 0x30, 0}, {0xBF, 0xBF, 0xBF, 0},
}};
constexpr std::array<Colour, 7> kBars = {lightGrey, yellow, cyan, green, magenta, red, blue};

constexpr int kBarsBottom = 180;  // rows above carry the bars, the box moves across them
constexpr int kBoxSize = 40;
constexpr int kProgressTop = 200;
constexpr int kProgressBottom = 220;

// 256 entries, the unused ones black, as most writers store an 8-bit palette.
Bytes palette() {
  Bytes bytes(256 * sizeof(RGBQUAD));
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    const RGBQUAD& c = kColours[i];
    bytes[4 * i] = std::byte{c.rgbBlue};
    bytes[4 * i + 1] = std::byte{c.rgbGreen};
    bytes[4 * i + 2] = std::byte{c.rgbRed};
  }
  return bytes;
}

// The box's left edge: across and back once in the clip.
int boxLeft(int frame) {
  const int travel = kWidth - kBoxSize;
  const int half = kFrames / 2;
  const int step = frame <= half ? frame : kFrames - frame;
  return travel * step / half;
}

// The colour at (x, y), counted from the top, in frame `frame`.
Colour pixel(int frame, int x, int y) {
  if (y < kBarsBottom) {
    const int top = (kBarsBottom - kBoxSize) / 2;
    const int left = boxLeft(frame);
    if (x >= left && x < left + kBoxSize && y >= top && y < top + kBoxSize) return white;
    return kBars[std::size_t(x) * kBars.size() / kWidth];
  }
  if (y >= kProgressTop && y < kProgressBottom) {
    // Fills up over the clip; a mark at each whole second.
    if (x % (kWidth / 5) == 0) return white;
    return x < kWidth * (frame + 1) / kFrames ? grey : darkGrey;
  }
  return black;
}

// One picture, rows bottom-up.
Bytes picture(int frame) {
  Bytes bytes(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::byte* row = bytes.data() + std::size_t(kHeight - 1 - y) * kWidth;
    for (int x = 0; x < kWidth; ++x) row[x] = std::byte{pixel(frame, x, y)};
  }
  return bytes;
}

// One frame's worth of the tone, the same on both channels.
Bytes tone(int frame) {
  Bytes bytes(kSamplesPerFrame * 2 * sizeof(std::int16_t));
  for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
    const double t = double(std::size_t(frame) * kSamplesPerFrame + i) / kSampleRate;
    const auto value = std::int16_t(std::lround(kToneLevel * 32767 * std::sin(2 * std::numbers::pi * kToneHz * t)));
    const auto bits = std::uint16_t(value);
    for (std::size_t channel = 0; channel < 2; ++channel) {
      const std::size_t at = (2 * i + channel) * sizeof(std::int16_t);
      bytes[at] = std::byte(bits & 0xFF);
      bytes[at + 1] = std::byte(bits >> 8);
    }
  }
  return bytes;
}

testsupport::AviImage demoClip() {
  testsupport::AviWriter avi;
  BITMAPINFOHEADER format = testsupport::bitmapHeader(kWidth, kHeight, 8);
  format.biClrUsed = 256;
  const int video = avi.addStream(testsupport::videoStream(format, {.rate = kFramesPerSecond}, palette()));
  const int sound = avi.addStream(testsupport::soundStream(testsupport::pcmFormat(2, kSampleRate, 16)));
  for (int frame = 0; frame < kFrames; ++frame) {
    avi.addChunk(video, picture(frame));
    avi.addChunk(sound, tone(frame));
  }
  return avi.build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.avi\n", argv[0]);
    return 2;
  }
  try {
    demoClip().save(argv[1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
    return 1;
  }
  return 0;
}
