// Drawing the latest picture: the bottom-up rows turned top-down, rows whose
// length is no multiple of 4 bytes, the point and the stretch of the blits,
// and a surface that cannot be locked.
#include <algorithm>
#include <sstream>
#include <string>

#include "player_fixture.h"
#include "platform/win32/fault_injection.h"

namespace playertest {
namespace {

// Where the picture lands in a target and at what scale.
struct Placement {
  // The target pixel that takes the picture's top left corner.
  int left, top;
  // Whole factors only, so that each source pixel covers an exact block of target pixels.
  int scaleX, scaleY;
};

// "" when the target shows frame `frame` of a coded picture of width x
// height placed as given, and the marker everywhere else; else the first
// difference and how many pixels differ.
std::string differences(IDirectDrawSurface* target, const Display& display, int bitCount,
                        int frame, int width, int height, const Placement& at) {
  const ddraw_test::Pixels pixels = ddraw_test::read(target);
  // A surface of fewer than 4 bytes a pixel keeps only the marker's low bytes, for instance 16
  // bits of it at 2 bytes. Four bytes are handled apart because shifting a 32-bit value by 32 is
  // undefined.
  const std::uint32_t marker =
      display.bytes == 4 ? kMarker : kMarker & ((std::uint32_t(1) << (8 * display.bytes)) - 1);
  int count = 0;
  std::ostringstream first;
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      const int px = x - at.left, py = y - at.top;
      // A width and height of 0 put every pixel outside, which turns the function into a check
      // that nothing was drawn.
      const bool inside = px >= 0 && py >= 0 && px < width * at.scaleX && py < height * at.scaleY;
      // Inside the picture only the bits that carry colour are compared, while the surroundings
      // must match the marker in full.
      const std::uint32_t got = inside ? colourBits(display, pixels.at(x, y)) : pixels.at(x, y);
      // Dividing by the scale maps each block back to its source pixel: with left 1 and scaleX 2,
      // target columns 3 and 4 give px 2 and 3, both source column 1.
      const std::uint32_t want =
          inside ? codedPixel(bitCount, frame, px / at.scaleX, py / at.scaleY) : marker;
      if (got == want) continue;
      if (count++ == 0)
        first << "at (" << x << ", " << y << ") got 0x" << std::hex << got << ", want 0x" << want
              << (inside ? "" : " (the marker)") << std::dec;
    }
  if (count == 0) return "";
  return first.str() + "; " + std::to_string(count) + " pixels differ";
}

struct RowCase {
  const char* name;
  WORD bitCount;
  LONG width;
  LONG height;
};

// The test library prints a failing parameter through this function, by its name instead of its
// raw bytes.
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class Rows : public ManualClockTest, public testing::WithParamInterface<RowCase> {};

TEST_P(Rows, ReachTheSurfaceTopDownEachFromItsOwnDecodedRow) {
  const RowCase& c = GetParam();
  useDisplay(displayFor(c.bitCount));
  const ClipSpec spec{.width = c.width, .height = c.height, .bitCount = c.bitCount, .frames = 2};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE) << c.name;
  // The row length without padding. Rows of a bitmap are padded to 4 bytes, so 5 pixels of 16 bits
  // take 10 bytes of 12, and 5 of 24 bits take 15 of 16. Mixing up the two lengths would slant the
  // picture.
  EXPECT_EQ(player.m_nRowBytes, c.width * (c.bitCount / 8)) << c.name;

  // Larger than the picture, so that marker pixels remain on all four sides and a blit that runs
  // over an edge is seen.
  auto unscaled = target(c.width + 3, c.height + 3);
  player.BltFastTo(2, 1, unscaled.get());
  EXPECT_EQ(differences(unscaled.get(), display_, c.bitCount, 0, c.width, c.height, {2, 1, 1, 1}),
            "")
      << c.name << ": BltFastTo at (2, 1)";

  // The tick decodes frame 1, so the stretched blit has to fetch a new picture and cannot pass
  // with the one already copied.
  clock_->advance(std::chrono::milliseconds(player.m_nFramePeriod));
  auto stretched = target(2 * c.width + 2, 3 * c.height + 4);
  RECT into{1, 2, 1 + 2 * c.width, 2 + 3 * c.height};
  player.BltTo(&into, stretched.get());
  EXPECT_EQ(differences(stretched.get(), display_, c.bitCount, 1, c.width, c.height, {1, 2, 2, 3}),
            "")
      << c.name << ": BltTo stretched twice as wide and three times as high";
  player.Stop();
}

// The widths cover rows with and without padding, and the single row covers turning a picture
// upside down when there is nothing to swap. The names become test names, hence the underscores.
INSTANTIATE_TEST_SUITE_P(
    Widths, Rows,
    testing::Values(RowCase{"bits16_odd_width", 16, 5, 3}, RowCase{"bits16_even_width", 16, 6, 4},
                    RowCase{"bits24_width_6", 24, 6, 3}, RowCase{"bits24_width_5", 24, 5, 4},
                    RowCase{"bits24_width_4", 24, 4, 2}, RowCase{"bits32_width_7", 32, 7, 5},
                    RowCase{"one_row", 32, 3, 1}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, ATopDownPictureShowsTheRightWayUp) {
  const ClipSpec spec{.frames = 2, .topDown = true};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  // A top-down bitmap has a negative height in its header. The frame's rectangle must still have a
  // positive one, or the blits would get an empty or inverted area.
  EXPECT_EQ(player.m_rcFrame.bottom, spec.height);
  EXPECT_EQ(frameDrawn(player, spec), 0);
  player.Stop();
}

TEST_F(ManualClockTest, ASurfaceThatDoesNotLockDrawsNothingThatPass) {
  const ClipSpec spec{.frames = 2};
  PlayerProbe player(codedClip(spec).c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  auto surface = target(spec.width, spec.height);

  platform::faults::inject("IDirectDrawSurface::Lock", 1, DDERR_SURFACELOST);
  player.BltFastTo(0, 0, surface.get());
  // With no picture expected anywhere, the whole target must still hold the marker.
  EXPECT_EQ(differences(surface.get(), display_, 32, 0, 0, 0, {0, 0, 1, 1}), "")
      << "BltFastTo drew with its surface unlocked";
  // Armed again because the first fault was used up by the pass above.
  platform::faults::inject("IDirectDrawSurface::Lock", 1, DDERR_SURFACELOST);
  RECT whole{0, 0, spec.width, spec.height};
  player.BltTo(&whole, surface.get());
  EXPECT_EQ(differences(surface.get(), display_, 32, 0, 0, 0, {0, 0, 1, 1}), "")
      << "BltTo drew with its surface unlocked";

  // The clock has not moved, so this is still frame 0. It appears only if the two failed passes
  // left the picture marked as not yet copied.
  player.BltFastTo(0, 0, surface.get());
  EXPECT_EQ(differences(surface.get(), display_, 32, 0, spec.width, spec.height, {0, 0, 1, 1}), "")
      << "the next pass";
  player.Stop();
}

// The window presents about twice per frame: a pass after which no new
// picture was decoded leaves the player's surface as it is, also when the
// frame decoded to nothing.
TEST_F(ManualClockTest, APassWithoutANewPictureCopiesNothingIntoThePlayersSurface) {
  const ClipSpec spec{.frames = 4};
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(spec.width, spec.height, 32);
  testsupport::AviWriter avi;
  const int video = avi.addStream(testsupport::videoStream(picture));
  // Frame 2 is an empty chunk, which in an AVI means that the previous picture stays.
  for (int n = 0; n < spec.frames; ++n) avi.addChunk(video, n == 2 ? Bytes{} : codedFrame(picture, n));
  const auto path = file("dropped_frame.avi");
  avi.build().save(path);
  PlayerProbe player(path.c_str(), directDraw(), TRUE);
  ASSERT_EQ(player.Start(), TRUE);
  const auto scribbled = [&] {
    const ddraw_test::Pixels pixels = ddraw_test::read(player.m_pSurface);
    return std::all_of(pixels.values.begin(), pixels.values.end(),
                       [](std::uint32_t pixel) { return pixel == kMarker; });
  };
  // Writes over the player's own surface, so that any later copy of a picture into it shows as
  // lost marker pixels. It must follow a pass that has already copied the current picture, because
  // that first copy would erase the marks.
  const auto scribble = [&] { ddraw_test::fill(player.m_pSurface, [](int, int) { return kMarker; }); };
  RECT whole{0, 0, spec.width, spec.height};
  auto stretched = target(spec.width, spec.height);

  EXPECT_EQ(frameDrawn(player, spec), 0) << "the first pass after frame 0";
  // Nor is the surface locked, so that the blits after it see it unchanged:
  // a lock that would fail stops no such pass from drawing.
  auto again = target(spec.width, spec.height);
  // A pass that did lock would fail here and leave the target all marker, as the test before this
  // one shows.
  platform::faults::inject("IDirectDrawSurface::Lock", 1, DDERR_SURFACELOST);
  player.BltFastTo(0, 0, again.get());
  // The fault is still armed when nothing has locked, and would otherwise strike a later lock.
  platform::faults::clear();
  EXPECT_EQ(differences(again.get(), display_, 32, 0, spec.width, spec.height, {0, 0, 1, 1}), "")
      << "a pass without a new picture locked the player's surface";
  scribble();
  // The result is ignored: the pass draws from the scribbled surface, so there is no frame number
  // to read.
  frameDrawn(player, spec);
  EXPECT_TRUE(scribbled()) << "a second pass copied frame 0 again";
  player.BltTo(&whole, stretched.get());
  EXPECT_TRUE(scribbled()) << "a stretching pass copied frame 0 again";

  clock_->advance(std::chrono::milliseconds(player.m_nFramePeriod));
  EXPECT_EQ(frameDrawn(player, spec), 1) << "the pass after frame 1";
  scribble();
  clock_->advance(std::chrono::milliseconds(player.m_nFramePeriod));
  frameDrawn(player, spec);
  EXPECT_TRUE(scribbled()) << "the frame of no bytes made a picture to copy";
  clock_->advance(std::chrono::milliseconds(player.m_nFramePeriod));
  // The empty frame must not stop later ones from being copied, so the surface scribbled over
  // above shows a picture again.
  EXPECT_EQ(frameDrawn(player, spec), 3) << "the pass after frame 3";
  player.Stop();
}

}  // namespace
}  // namespace playertest
