// Blits between off-screen surfaces: nearest-neighbour stretching, clipping
// at every edge of both surfaces, every bytes-per-pixel, and refusals.
// Each result is checked pixel by pixel against the definition: a target
// pixel inside the destination rectangle shows the source pixel under its
// centre, when that pixel exists; every other target pixel keeps its value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#include "ddraw_fixture.h"

namespace ddraw_test {
namespace {

// LONG like the members of RECT, so the values go into a braced RECT without a narrowing
// conversion.
struct Size {
  LONG cx, cy;
};

// Distinct for every pixel of a source up to 13 x 19 at every depth (a
// multiplication by an odd number is one-to-one), and never 0, the value a
// new target holds.
std::uint32_t sourceValue(int x, int y, int bytes) {
  // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined. Two
  // bytes give 0xFFFF, so pixel (0, 0) has the value 0x79B1 there and 0x9E3779B1 at four bytes.
  const std::uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  return (std::uint32_t(1 + x + 13 * y) * 0x9E3779B1u) & mask;
}

// The definition, in floating point: exact for sizes this small.
Pixels expectedBlit(Pixels target, const Pixels& source, const RECT& dst, const RECT& src) {
  // Source pixels for each target pixel. The destination must not be empty, as its width and
  // height are divisors.
  const double scaleX = double(src.right - src.left) / (dst.right - dst.left);
  const double scaleY = double(src.bottom - src.top) / (dst.bottom - dst.top);
  const Pixels before = target;
  // Visits just the part of the destination that lies on the target, so clipping does not alter
  // the scale, which comes from the full rectangles.
  for (int y = std::max(0, int(dst.top)); y < std::min(target.height, int(dst.bottom)); ++y)
    for (int x = std::max(0, int(dst.left)); x < std::min(target.width, int(dst.right)); ++x) {
      // The half takes the centre of the target pixel. With 7 source columns over 14, column 3
      // gives 3.5 * 0.5 = 1.75 and shows source column 1. With 7 over 3, the columns shown are 1,
      // 3 and 5.
      const int sx = src.left + int(std::floor((x - dst.left + 0.5) * scaleX));
      const int sy = src.top + int(std::floor((y - dst.top + 0.5) * scaleY));
      // A centre that falls outside the source surface leaves the target pixel as it was.
      if (sx >= 0 && sx < source.width && sy >= 0 && sy < source.height)
        target.values[std::size_t(y) * target.width + x] = source.at(sx, sy);
    }
  return target;
}

// Reports one failure for a whole picture, with the number of wrong pixels and the first of them
// in row order. The size check returns early, so the loops do not index past a shorter result.
void expectPixels(const Pixels& got, const Pixels& expected, const std::string& what) {
  ASSERT_EQ(got.values.size(), expected.values.size()) << what;
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.at(x, y) != expected.at(x, y) && wrong++ == 0)
        first << "(" << x << ", " << y << ") is " << hex(HRESULT(got.at(x, y))) << ", expected "
              << hex(HRESULT(expected.at(x, y)));
  EXPECT_EQ(wrong, 0) << what << ": " << wrong << " wrong pixels, first " << first.str();
}

// No rectangle means that the call gets a null pointer and works on the whole surface.
std::string describeRect(const std::optional<RECT>& rect) {
  if (!rect) return "whole";
  std::ostringstream text;
  text << "{" << rect->left << "," << rect->top << "," << rect->right << "," << rect->bottom << "}";
  return text.str();
}

// Runs its tests on one display per parameter. The DirectDraw object is made anew for each test,
// after the display has been chosen.
class BlitTest : public DirectDrawTest, public ::testing::WithParamInterface<Display> {
 protected:
  void SetUp() override {
    useDisplay(GetParam());
    directDraw_ = createDirectDraw();
  }

  Ref<IDirectDrawSurface> makeSource(int width, int height) {
    auto source = createOffscreen(directDraw_.get(), width, height);
    // Taken from the same parameter as the display, so the values fill the whole pixel and no
    // more. The lambda holds its own copy.
    const int bytes = GetParam().bytes;
    fill(source.get(), [bytes](int x, int y) { return sourceValue(x, y, bytes); });
    return source;
  }

  Ref<IDirectDraw> directDraw_;
};

struct StretchCase {
  const char* what;
  Size target, source;
  // Left empty where the call is to get a null pointer; the expected result then uses the full
  // surface.
  std::optional<RECT> dst, src;
};

// Computes the expected picture from both surfaces as they are before the blit, then compares all
// of the target, so pixels that should stay unchanged are checked too.
TEST_P(BlitTest, BltStretchesByNearestNeighbourAndClipsAtEveryEdge) {
  // The cases cover each edge alone or with its neighbour, and all four together. With {-3,-2,4,3}
  // for a 7 x 5 source the scale is 1 and target pixel (0, 0) shows source pixel (3, 2).
  const StretchCase cases[] = {
      {"whole onto whole, up", {11, 9}, {7, 5}, {}, {}},
      {"whole onto whole, down", {5, 4}, {13, 11}, {}, {}},
      {"same size, unchanged", {11, 9}, {7, 5}, RECT{2, 1, 9, 6}, {}},
      {"twice the size, cut at right and bottom", {11, 9}, {7, 5}, RECT{0, 0, 14, 10}, {}},
      {"shrunk inside", {11, 9}, {7, 5}, RECT{1, 1, 4, 3}, {}},
      {"cut at left and top", {11, 9}, {7, 5}, RECT{-3, -2, 4, 3}, {}},
      {"cut at right and bottom", {11, 9}, {7, 5}, RECT{6, 6, 13, 11}, {}},
      {"stretched past every edge", {11, 9}, {7, 5}, RECT{-5, -4, 16, 13}, {}},
      {"shrunk past every edge", {6, 5}, {13, 11}, RECT{-2, -3, 8, 7}, {}},
      {"a source reaching outside its surface", {11, 9}, {7, 5}, RECT{0, 0, 11, 7},
       RECT{-2, -1, 9, 6}},
      {"a source reaching outside at right and bottom, stretched", {11, 9}, {7, 5},
       RECT{0, 0, 11, 9}, RECT{3, 2, 10, 8}},
      {"a source reaching outside at left and top, stretched", {11, 9}, {7, 5},
       RECT{0, 0, 11, 9}, RECT{-1, -2, 4, 3}},
      {"a source reaching outside, shrunk", {11, 9}, {7, 5}, RECT{1, 1, 5, 4},
       RECT{-3, -2, 9, 6}},
      {"a source rectangle inside", {11, 9}, {7, 5}, RECT{1, 2, 10, 8}, RECT{2, 1, 5, 4}},
      {"a source wholly outside", {11, 9}, {7, 5}, {}, RECT{10, 10, 14, 12}},
      {"a destination wholly outside", {11, 9}, {7, 5}, RECT{20, 0, 27, 5}, {}},
      {"one pixel over the whole target", {11, 9}, {7, 5}, {}, RECT{3, 2, 4, 3}},
      {"a column into a band", {11, 9}, {7, 5}, RECT{0, 3, 11, 5}, RECT{6, 0, 7, 5}},
      {"odd ratios both ways", {11, 9}, {7, 5}, RECT{0, 0, 3, 8}, RECT{0, 0, 7, 3}},
      {"the player's picture blown up", {512, 384}, {320, 240}, RECT{0, 0, 512, 384}, {}},
      {"a big picture blown down", {512, 384}, {640, 480}, RECT{0, 0, 512, 384}, {}},
  };
  for (const StretchCase& c : cases) {
    const std::string what = std::string(c.what) + ", dst " + describeRect(c.dst) + ", src " +
                             describeRect(c.src);
    auto target = createOffscreen(directDraw_.get(), c.target.cx, c.target.cy);
    auto source = makeSource(c.source.cx, c.source.cy);
    const RECT dst = c.dst.value_or(RECT{0, 0, c.target.cx, c.target.cy});
    const RECT src = c.src.value_or(RECT{0, 0, c.source.cx, c.source.cy});
    const Pixels expected = expectedBlit(read(target.get()), read(source.get()), dst, src);
    // Blt takes pointers to non-const rectangles, so it gets copies and the values in the messages
    // and expectations stay as they were.
    RECT dstArg = dst, srcArg = src;
    // Results are compared as text from hex, so a failure shows both codes in that form.
    EXPECT_EQ(hex(target->Blt(c.dst ? &dstArg : nullptr, source.get(), c.src ? &srcArg : nullptr,
                              DDBLT_WAIT, nullptr)),
              hex(DD_OK))
        << what;
    expectPixels(read(target.get()), expected, what);
  }
}

// BltFast takes a point instead of a destination rectangle. The test builds a rectangle of the
// source's size at that point, which makes both scales 1 and lets expectedBlit serve here as well.
TEST_P(BlitTest, BltFastCopiesUnscaledAndClipsAtEveryEdge) {
  struct Case {
    const char* what;
    Size target, source;
    LONG x, y;
    std::optional<RECT> src;
  } cases[] = {
      {"the whole source at the corner", {11, 9}, {7, 5}, 0, 0, {}},
      {"inside", {11, 9}, {7, 5}, 3, 2, {}},
      {"larger than the room left: its top-left part", {11, 9}, {7, 5}, 6, 6, {}},
      {"a picture larger than the target", {512, 384}, {640, 480}, 0, 0, {}},
      {"at a negative point", {11, 9}, {7, 5}, -2, -3, {}},
      {"a part of the source", {11, 9}, {7, 5}, 4, 1, RECT{2, 1, 6, 4}},
      {"a part reaching outside the source", {11, 9}, {7, 5}, 1, 1, RECT{-1, -2, 9, 3}},
      {"wholly outside", {11, 9}, {7, 5}, 11, 0, {}},
  };
  for (const Case& c : cases) {
    auto target = createOffscreen(directDraw_.get(), c.target.cx, c.target.cy);
    auto source = makeSource(c.source.cx, c.source.cy);
    const RECT src = c.src.value_or(RECT{0, 0, c.source.cx, c.source.cy});
    // Uses the full source rectangle, even where it reaches outside. For {-1,-2,9,3} at (1, 1)
    // this is {1,1,11,6}, and source pixel (0, 0) lands on (2, 3).
    const RECT dst{c.x, c.y, c.x + src.right - src.left, c.y + src.bottom - src.top};
    const Pixels expected = expectedBlit(read(target.get()), read(source.get()), dst, src);
    RECT srcArg = src;
    // The coordinates are unsigned in the interface, so -2 arrives as 0xFFFFFFFE and has to be
    // taken as a signed number again.
    EXPECT_EQ(hex(target->BltFast(DWORD(c.x), DWORD(c.y), source.get(),
                                  c.src ? &srcArg : nullptr, DDBLTFAST_WAIT)),
              hex(DD_OK))
        << c.what;
    expectPixels(read(target.get()), expected, c.what);
  }
}

// The three copies overlap in different directions, so no single order of copying pixel by pixel
// suits them all. Going down, for example, row 1 would be overwritten by row 0 before it was read.
TEST_P(BlitTest, OverlappingCopiesWithinOneSurfaceReadBeforeTheyWrite) {
  struct Case {
    const char* what;
    LONG x, y;
    RECT src;
  } cases[] = {
      {"down and right", 2, 1, RECT{0, 0, 9, 7}},
      {"up and left", 0, 0, RECT{2, 1, 11, 9}},
      {"right along the rows", 3, 0, RECT{0, 0, 8, 9}},
  };
  for (const Case& c : cases) {
    auto surface = makeSource(11, 9);
    const Pixels before = read(surface.get());
    const RECT dst{c.x, c.y, c.x + c.src.right - c.src.left, c.y + c.src.bottom - c.src.top};
    // The snapshot stands for both source and target, which gives the result of reading everything
    // before writing.
    const Pixels expected = expectedBlit(before, before, dst, c.src);
    RECT src = c.src;
    EXPECT_EQ(hex(surface->BltFast(DWORD(c.x), DWORD(c.y), surface.get(), &src, DDBLTFAST_WAIT)),
              hex(DD_OK))
        << c.what;
    expectPixels(read(surface.get()), expected, c.what);
  }

  auto surface = makeSource(11, 9);
  const Pixels before = read(surface.get());
  // A 4 x 3 source doubled to 8 x 6 over itself: the two rectangles share pixels, and here a
  // refusal is expected rather than a result.
  RECT dst{0, 0, 8, 6}, src{2, 2, 6, 5};
  EXPECT_EQ(hex(surface->Blt(&dst, surface.get(), &src, DDBLT_WAIT, nullptr)),
            hex(DDERR_UNSUPPORTED))
      << "a stretch onto its own source";
  expectPixels(read(surface.get()), before, "the refused stretch");
  // Source rows 0 and 1 and destination rows 5 to 8 have nothing in common, so this stretch must
  // work. The refused one changed nothing, so the earlier snapshot still holds as the starting
  // point.
  RECT apart{0, 5, 8, 9}, top{0, 0, 4, 2};
  EXPECT_EQ(hex(surface->Blt(&apart, surface.get(), &top, DDBLT_WAIT, nullptr)), hex(DD_OK))
      << "a stretch within one surface, apart from its source";
  expectPixels(read(surface.get()), expectedBlit(before, before, apart, top), "the stretch apart");
}

// Makes each TEST_P above run once for each entry of kDisplays, with displayName supplying the
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Displays, BlitTest, ::testing::ValuesIn(kDisplays), displayName);

// A surface of somebody else's making.
struct ForeignSurface final : IDirectDrawSurface {
  // Constant counts, because the object lives on the stack of the test and must not delete itself.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // E_FAIL differs from the code the test expects, so a blit that called into this object and
  // passed its answer on would be noticed.
  HRESULT Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override { return E_FAIL; }
  HRESULT BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return E_FAIL; }
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC) override { return E_FAIL; }
  HRESULT Lock(LPRECT, LPDDSURFACEDESC, DWORD, LPVOID) override { return E_FAIL; }
  HRESULT SetClipper(LPDIRECTDRAWCLIPPER) override { return E_FAIL; }
  HRESULT Unlock(LPVOID) override { return E_FAIL; }
};

// Each case hands over one thing that a blit must turn down, and expects a particular error code
// and an unchanged target.
TEST_F(DirectDrawTest, BlitsRefuseWhatTheyCannotDoAndTouchNothing) {
  auto directDraw = createDirectDraw();
  auto target = createOffscreen(directDraw.get(), 8, 8);
  auto source = createOffscreen(directDraw.get(), 4, 4);
  // Sixteen different values, none of them 0, so that a blit which went ahead by mistake would
  // show in the target.
  fill(source.get(), [](int x, int y) { return 0x00A00000u + 16 * y + x; });
  DDSURFACEDESC hiColour = offscreenDesc(4, 4);
  hiColour.dwFlags |= DDSD_PIXELFORMAT;
  // Sixteen bits a pixel, with five bits of red, six of green and five of blue according to the
  // masks.
  hiColour.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16,
                                           0xF800, 0x07E0, 0x001F, 0};
  auto otherFormat = createSurface(directDraw.get(), hiColour);
  HWND window = openWindow(RECT{0, 0, 64, 64});
  require(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  auto primary = createSurface(directDraw.get(), primaryDesc());
  ForeignSurface foreign;
  const Pixels before = read(target.get());

  // Turns an absent rectangle into a null pointer. The rectangles are parameters held by value, so
  // their addresses stay good for the length of the call.
  auto blt = [&](std::optional<RECT> dst, IDirectDrawSurface* from, std::optional<RECT> src,
                 DWORD flags = DDBLT_WAIT) {
    return target->Blt(dst ? &*dst : nullptr, from, src ? &*src : nullptr, flags, nullptr);
  };
  struct Case {
    const char* what;
    // A function, so that each call happens inside the loop, right before its own check of the
    // target. At the point 0x7FFFFFFF, adding the width of 4 would overflow a LONG, so the refusal
    // has to come without computing that edge in 32 bits.
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"an empty destination", [&] { return blt(RECT{2, 2, 2, 5}, source.get(), {}); },
       DDERR_INVALIDRECT},
      {"an inverted destination", [&] { return blt(RECT{5, 2, 3, 4}, source.get(), {}); },
       DDERR_INVALIDRECT},
      {"an empty source", [&] { return blt({}, source.get(), RECT{1, 3, 3, 3}); },
       DDERR_INVALIDRECT},
      {"an inverted source", [&] { return blt({}, source.get(), RECT{1, 3, 3, 1}); },
       DDERR_INVALIDRECT},
      {"a destination beyond any screen",
       [&] { return blt(RECT{0, 0, 1 << 25, 4}, source.get(), {}); }, DDERR_INVALIDRECT},
      {"a point beyond any screen",
       [&] { return target->BltFast(0x7FFFFFFF, 0, source.get(), nullptr, DDBLTFAST_WAIT); },
       DDERR_INVALIDRECT},
      {"an inverted source to BltFast",
       [&] {
         RECT src{3, 0, 1, 2};
         return target->BltFast(0, 0, source.get(), &src, DDBLTFAST_WAIT);
       },
       DDERR_INVALIDRECT},
      {"no source", [&] { return blt({}, nullptr, {}); }, DDERR_INVALIDPARAMS},
      {"no source to BltFast",
       [&] { return target->BltFast(0, 0, nullptr, nullptr, DDBLTFAST_WAIT); },
       DDERR_INVALIDPARAMS},
      {"a surface not of ours", [&] { return blt({}, &foreign, {}); }, DDERR_INVALIDOBJECT},
      {"another pixel format", [&] { return blt({}, otherFormat.get(), {}); },
       DDERR_INVALIDPIXELFORMAT},
      {"the screen as source", [&] { return blt({}, primary.get(), {}); }, DDERR_UNSUPPORTED},
      {"effects", [&] { return blt({}, source.get(), {}, DDBLT_WAIT | 0x400); },
       DDERR_UNSUPPORTED},
      {"a colour key",
       [&] { return target->BltFast(0, 0, source.get(), nullptr, DDBLTFAST_WAIT | 0x1); },
       DDERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(c.call()), hex(c.expected)) << c.what;
    expectPixels(read(target.get()), before, c.what);
  }
  // The same surfaces do blit when the arguments are in order, so the refusals above are owed to
  // what each case changed.
  EXPECT_EQ(hex(blt({}, source.get(), {}, 0)), hex(DD_OK)) << "no flags at all";
}

}  // namespace
}  // namespace ddraw_test

namespace ddraw_test {
namespace {

// A blit that would write what the target already holds is skipped, so
// every change to either surface in between must make it draw again.
TEST_F(DirectDrawTest, TheSameBlitAgainDrawsWhateverChangedSince) {
  auto directDraw = createDirectDraw();
  auto picture = createOffscreen(directDraw.get(), 8, 6);
  auto other = createOffscreen(directDraw.get(), 8, 6);
  auto target = createOffscreen(directDraw.get(), 8, 6);
  // Seeds differ by the same amount at every pixel, so two pictures made from different seeds have
  // no pixel in common at the same place. The seed is copied into the returned function, which
  // outlives this call.
  const auto pattern = [](std::uint32_t seed) {
    return [seed](int x, int y) { return seed + std::uint32_t(x + 8 * y); };
  };
  const auto blit = [&](IDirectDrawSurface* source) {
    require(target->BltFast(0, 0, source, nullptr, DDBLTFAST_WAIT), "BltFast");
  };
  const struct {
    // In the first case alone may the second blit be skipped. In the others a skipped blit would
    // leave the target with seed 7, 50 or 100 where another is due.
    const char* what;
    std::function<void()> between;
    std::uint32_t seed;  // of what the target must show after the blit again
  } cases[] = {
      {"nothing changed", [] {}, 100},
      {"the target written through a lock", [&] { fill(target.get(), pattern(7)); }, 100},
      {"the source written through a lock", [&] { fill(picture.get(), pattern(200)); }, 200},
      {"another blit into the target", [&] { blit(other.get()); }, 100},
      {"another surface stretched into part of the target",
       [&] {
         // Shrinks the other picture into the upper left quarter, so the target is part old and
         // part new when the blit is repeated.
         RECT half{0, 0, 4, 3};
         require(target->Blt(&half, other.get(), nullptr, DDBLT_WAIT, nullptr), "Blt");
       },
       100},
  };
  // Filled once, as none of the cases writes to this surface.
  fill(other.get(), pattern(50));
  for (const auto& c : cases) {
    // Filled again for each case, because one of them leaves seed 200 behind. The first blit then
    // puts the target in the state that the second could take as still valid.
    fill(picture.get(), pattern(100));
    blit(picture.get());
    c.between();
    blit(picture.get());
    // Built from the pattern and not read from a surface, so a source that was changed by mistake
    // would be noticed too.
    Pixels expected{8, 6, {}};
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) expected.values.push_back(pattern(c.seed)(x, y));
    EXPECT_EQ(read(target.get()).values, expected.values) << c.what;
  }
}

}  // namespace
}  // namespace ddraw_test
