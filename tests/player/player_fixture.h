// Shared by the player's tests: clips whose pixels name their frame, a
// headless display in a chosen format with the DirectDraw object a window
// would hand to a player, the manual clock, and the pictures a player draws
// read back from a surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AviPlayer.h"
#include "avi_writer.h"
#include "platform/win32/clock.h"
#include "tests/platform/ddraw/ddraw_fixture.h"
#include "tests/platform/vcm/vcm_fixtures.h"

namespace playertest {

using ddraw_test::Display;
using ddraw_test::Ref;
using testsupport::Bytes;

// The pixel at (x, y), counted from the top, of frame n of a coded clip:
// frame, column and row in the colour channels of a pixel of `bitCount`
// bits (16: 555). Decoded into the same layout, it arrives unchanged.
std::uint32_t codedPixel(int bitCount, int frame, int x, int y);
// The colour bits of a pixel of the display, without unused ones.
std::uint32_t colourBits(const Display& display, std::uint32_t pixel);

// An uncompressed frame of `format` holding codedPixel: bottom-up, or
// top-down for a negative height.
Bytes codedFrame(const BITMAPINFOHEADER& format, int frame);

struct ClipSpec {
  LONG width = 8;
  LONG height = 6;
  WORD bitCount = 32;
  int frames = 3;
  DWORD rate = 15;
  DWORD scale = 1;
  bool topDown = false;  // rows stored top-down, the height negative
};

// What a target surface holds where nothing was drawn.
inline constexpr std::uint32_t kMarker = 0x5A5A5A5A;

// The player with its protected state in view, as a derived player sees it.
class PlayerProbe : public CAviPlayer {
 public:
  using CAviPlayer::CAviPlayer;
  using CAviPlayer::m_bPlaying;
  using CAviPlayer::m_nFrame;
  using CAviPlayer::m_nFramePeriod;
  using CAviPlayer::m_nFrames;
  using CAviPlayer::m_nFramesPerSecond;
  using CAviPlayer::m_rcFrame;
  using CAviPlayer::m_nRowBytes;
  using CAviPlayer::m_pOutFormat;
  using CAviPlayer::m_pSurface;
};

// A headless display in 32-bit XRGB unless a test picks another, the
// DirectDraw object on it, and a folder for the test's files.
class PlayerTest : public ddraw_test::DirectDrawTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void useDisplay(const Display& display);

  IDirectDraw* directDraw() const { return directDraw_.get(); }
  std::filesystem::path file(const std::string& name) const { return dir_.file(name); }
  // A clip of coded frames, of spec.bitCount bits, in a file of its own.
  std::filesystem::path codedClip(const ClipSpec& spec);

  // A surface of the display's format, every pixel `marker`.
  Ref<IDirectDrawSurface> target(int width, int height, std::uint32_t marker = kMarker);
  // What the top-left width x height pixels of a surface show: frame n of
  // a coded clip (-1: black; -2: neither a frame of 0..frames-1 nor black).
  int shownFrame(IDirectDrawSurface* surface, int width, int height, int frames) const;
  // The frame the player shows when drawn at (0, 0) of a fresh surface.
  int frameDrawn(CAviPlayer& player, const ClipSpec& spec);

  Display display_ = ddraw_test::kXrgb8888;

 private:
  Ref<IDirectDraw> directDraw_;
  vcmtest::TempDir dir_;
};

// The pixels of a 32-bit surface as top-down rows of bytes.
Bytes pictureBytes(IDirectDrawSurface* surface, int width, int height);

// Tests that step the frame timer themselves.
class ManualClockTest : public PlayerTest {
 protected:
  // Frames 0 to frames - 1 of a file as a player started on it draws them
  // at natural size, one tick apart, on the 32-bit display. A period told
  // to its decompressor before the start replaces the stream's own.
  std::vector<Bytes> playedPictures(const std::filesystem::path& path, int width, int height,
                                    int frames, std::optional<DWORD_PTR> toldFramePeriod = {});

  platform::ScopedManualClock clock_;
};

// The display that shows a clip of this many bits without conversion.
const Display& displayFor(WORD bitCount);

}  // namespace playertest
