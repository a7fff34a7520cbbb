// The primary surface: blits to it land in its clipper's window, clipped to
// the window's drawing area and to the screen, converted to 0x00RRGGBB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ddraw_fixture.h"

namespace ddraw_test {
namespace {

// Blits small off-screen surfaces through the primary surface into a simulated window, then
// compares the window's stored pixels and its repaint requests with values worked out by hand or
// by a reference loop. Each test calls open() first, which sets up the display, the window, the
// DirectDraw object, the primary surface and the clipper that the rest of the test shares. Source
// pixels mostly encode their own coordinates, so a shifted, scaled or unclipped blit shows up as a
// wrong value at a known place. Destination rectangles are in screen coordinates, while shown() is
// indexed from the drawing area's top-left corner.
class PrimarySurfaceTest : public DirectDrawTest {
 protected:
  // The main window's set-up: a window, the cooperative level, the primary
  // surface and a clipper bound to the window.
  void open(const Display& display, const RECT& outer, bool withMenu = false) {
    useDisplay(display);
    // Read once here, before the window is opened: a test that wants shared pixels must set
    // sharedPixels_ before it calls open().
    gui_->setSharedPixels(sharedPixels_);
    directDraw_ = createDirectDraw();
    window_ = openWindow(outer, withMenu);
    require(directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL), "SetCooperativeLevel");
    primary_ = createSurface(directDraw_.get(), primaryDesc());
    LPDIRECTDRAWCLIPPER clipper = nullptr;
    require(directDraw_->CreateClipper(0, &clipper, nullptr), "CreateClipper");
    // Takes over the reference that CreateClipper handed out. SetClipper below adds the primary
    // surface's own, and the reference counts checked in the last tests build on these two.
    clipper_.reset(clipper);
    require(clipper_->SetHWnd(0, window_), "SetHWnd");
    require(primary_->SetClipper(clipper_.get()), "SetClipper");
  }

  // Looked up through window_ at each call, so after another open() it gives the new window's
  // pixels. The window must still exist.
  const platform::gui::WindowPixels& shown() const { return gui_->window(window_).pixels(); }
  int invalidations() const { return gui_->window(window_).invalidations(); }

  bool sharedPixels_ = false;  // the window's pixels in memory that the display reads
  // Members are destroyed from last to first, so the clipper and primary surface handles go before
  // the DirectDraw one.
  Ref<IDirectDraw> directDraw_;
  HWND window_ = nullptr;
  Ref<IDirectDrawSurface> primary_;
  Ref<IDirectDrawClipper> clipper_;
};

// Narrow channels widen to eight bits by repeating their top bits, so full intensity becomes 0xFF
// and not 0xF8. In 5-6-5, 0x8410 has red 10000, green 100000 and blue 10000, which give 10000100,
// 10000010 and 10000100, hence 0x848284. In 3-3-2, 0x92 is 100 100 10 and gives 0x92, 0x92, 0xAA.
// Bits outside the channels must vanish: 0x8000 in 5-5-5 is black, and the 32-bit format loses its
// top byte.
TEST_F(PrimarySurfaceTest, TheScanOutConvertsEachFormatToWhatTheScreenShows) {
  struct Case {
    const Display& display;
    std::vector<std::uint32_t> pixels;  // as stored
    std::vector<std::uint32_t> shown;   // 0x00RRGGBB
  } cases[] = {
      // 3-3-2: red in the top three bits, green in the next three, blue in the last two.
      {kIndexed8,
       {0x00, 0xE0, 0x1C, 0x03, 0xFF, 0x92},
       {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x9292AA}},
      {kRgb555,
       {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x4210, 0x8000},
       {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848484, 0x000000}},
      {kRgb565,
       {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, 0x0821},
       {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x848284, 0x080408}},
      {kRgb888,
       {0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000001},
       {0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000001}},
      {kXrgb8888,
       {0xAB123456, 0x00FF0000, 0xFF00FF00, 0x000000FF, 0x00FFFFFF, 0xFF000000},
       {0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000}},
  };
  for (const Case& c : cases) {
    // A new window for each format, 40 by 10 pixels, so that pixels and the invalidation count
    // start from zero each time.
    open(c.display, RECT{100, 50, 140, 60});
    auto source = createOffscreen(directDraw_.get(), DWORD(c.pixels.size()), 1);
    fill(source.get(), [&](int x, int) { return c.pixels[std::size_t(x)]; });
    // Screen coordinates: two columns and three rows into the window at (100, 50). The rectangle
    // is one row high and as wide as the source, so nothing is scaled, and source pixel i lands at
    // index 3 * 40 + 2 + i.
    RECT dst{100 + 2, 50 + 3, LONG(100 + 2 + c.pixels.size()), 50 + 4};
    EXPECT_EQ(hex(primary_->Blt(&dst, source.get(), nullptr, DDBLT_WAIT, nullptr)), hex(DD_OK))
        << c.display.name;
    for (std::size_t i = 0; i < c.pixels.size(); ++i)
      EXPECT_EQ(hex(HRESULT(shown().xrgb[3 * 40 + 2 + i])), hex(HRESULT(c.shown[i])))
          << c.display.name << ", pixel " << hex(HRESULT(c.pixels[i]));
    EXPECT_EQ(shown().xrgb[3 * 40 + 1], 0u) << c.display.name << ": left of the rectangle";
    EXPECT_EQ(invalidations(), 1) << c.display.name << ": one repaint asked for";
  }
}

TEST_F(PrimarySurfaceTest, ThePresentedBackSurfaceLandsOnTheDrawingArea) {
  open(kXrgb8888, RECT{300, 200, 400, 300}, /*withMenu=*/true);
  auto back = createOffscreen(directDraw_.get(), 512, 384);
  // Ten bits hold x, which stays below 512, so each pixel has its own value. The 0xAB on top must
  // not reach the window.
  fill(back.get(), [](int x, int y) { return 0xAB000000u | std::uint32_t(y << 10 | x); });
  // What the main window does: place the window, then blit the whole back
  // surface into the outer rectangle moved by the border distances.
  SetWindowPos(window_, nullptr, 0, 0, 512, 384, SWP_SHOWWINDOW | SWP_NOZORDER);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(window_, &rect));
  const int borderX = GetSystemMetrics(SM_CXFRAME);
  const int borderY =
      GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYFRAME);
  // Both edges move by the same distance, so the rectangle stays 512 by 384 and the blit is
  // unscaled. The drawing area is shorter by the menu bar, so that many rows at the bottom of the
  // back surface are clipped away.
  rect.left += borderX, rect.right += borderX, rect.top += borderY, rect.bottom += borderY;
  ASSERT_EQ(hex(primary_->Blt(&rect, back.get(), nullptr, DDBLT_WAIT, nullptr)), hex(DD_OK));

  const int menu = gui_->menuBarHeight();
  ASSERT_EQ(shown().width, 512);
  ASSERT_EQ(shown().height, 384 - menu);
  // Counts each differing pixel but reports only the first one: wrong++ is reached only after a
  // mismatch, and is zero just once.
  int wrong = 0;
  for (int y = 0; y < shown().height; ++y)
    for (int x = 0; x < shown().width; ++x)
      if (shown().xrgb[std::size_t(y) * 512 + x] != std::uint32_t(y << 10 | x) && wrong++ == 0)
        ADD_FAILURE() << "window pixel (" << x << ", " << y << ") shows "
                      << hex(HRESULT(shown().xrgb[std::size_t(y) * 512 + x]))
                      << ", expected back-surface pixel (" << x << ", " << y << ")";
  EXPECT_EQ(wrong, 0) << "the back surface's top-left pixel belongs on the drawing area's";
}

TEST_F(PrimarySurfaceTest, BlitsAreClippedToTheDrawingAreaAndTheScreen) {
  struct Case {
    const char* what;
    RECT window;  // outer, on a 1024 x 768 screen
    int sourceWidth, sourceHeight;
    RECT dst;     // on the screen
  } cases[] = {
      {"reaching past every edge of the window", {100, 80, 300, 230}, 300, 200,
       {50, 40, 350, 240}},
      {"stretched onto the window", {100, 80, 300, 230}, 100, 75, {100, 80, 300, 230}},
      {"shrunk past the window's corner", {100, 80, 300, 230}, 300, 200, {250, 200, 400, 300}},
      {"a window reaching off the screen", {900, 700, 1100, 800}, 300, 200,
       {850, 650, 1150, 850}},
      {"a window left of the screen", {-60, -30, 140, 70}, 300, 200, {-100, -50, 200, 150}},
      {"beside the window", {100, 80, 300, 230}, 50, 50, {400, 80, 450, 130}},
  };
  for (const Case& c : cases) {
    // Opened without a menu, so the drawing area covers the whole outer rectangle and window pixel
    // (0, 0) lies at the window's left and top on the screen.
    open(kXrgb8888, c.window);
    auto source = createOffscreen(directDraw_.get(), c.sourceWidth, c.sourceHeight);
    // Twelve bits hold x, so a pixel's value tells both its source column and row.
    fill(source.get(), [](int x, int y) { return 0xFF000000u | std::uint32_t(y << 12 | x); });
    RECT dst = c.dst;
    EXPECT_EQ(hex(primary_->Blt(&dst, source.get(), nullptr, DDBLT_WAIT, nullptr)), hex(DD_OK))
        << c.what;

    // The definition: a window pixel on the screen and inside the
    // rectangle shows the source pixel under its centre.
    const double scaleX = double(c.sourceWidth) / (dst.right - dst.left);
    const double scaleY = double(c.sourceHeight) / (dst.bottom - dst.top);
    int wrong = 0, drawn = 0;
    for (int y = 0; y < shown().height; ++y)
      for (int x = 0; x < shown().width; ++x) {
        const int sx = c.window.left + x, sy = c.window.top + y;  // on the screen
        // Pixels off the screen or outside the rectangle must keep the zero that a new window
        // starts with.
        std::uint32_t expected = 0;
        // Edges are half-open: the left and top ones belong to the rectangle, the right and bottom
        // ones do not. For the window at left -60, columns 0 to 59 are off the screen and column
        // 60 is screen column 0.
        if (sx >= 0 && sx < 1024 && sy >= 0 && sy < 768 && sx >= dst.left && sx < dst.right &&
            sy >= dst.top && sy < dst.bottom) {
          // The added half takes the pixel's centre. At scale 0.5, columns 0, 1 and 2 give 0.25,
          // 0.75 and 1.25, so source columns 0, 0 and 1. At scale 2 the first column gives 1 and
          // the next 3, so the source's column 0 is skipped.
          const int u = int(std::floor((sx - dst.left + 0.5) * scaleX));
          const int v = int(std::floor((sy - dst.top + 0.5) * scaleY));
          expected = std::uint32_t(v << 12 | u);
          // Counted by position and not by colour, since source pixel (0, 0) is expected as zero
          // too, just like an undrawn one.
          ++drawn;
        }
        const std::uint32_t got = shown().xrgb[std::size_t(y) * shown().width + x];
        if (got != expected && wrong++ == 0)
          ADD_FAILURE() << c.what << ": window pixel (" << x << ", " << y << ") shows "
                        << hex(HRESULT(got)) << ", expected " << hex(HRESULT(expected));
      }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_EQ(invalidations(), drawn ? 1 : 0) << c.what << ": a repaint only when drawn";
  }
}

// Every idle pass presents the back surface, mostly unchanged: what would
// change nothing on the screen must cost the display nothing.
TEST_F(PrimarySurfaceTest, ABlitAsksForARepaintOnlyWhenItChangesWhatIsInSight) {
  // At the screen's origin and without a menu, screen and window coordinates are the same.
  open(kXrgb8888, RECT{0, 0, 64, 48});
  auto& window = gui_->window(window_);
  auto back = createOffscreen(directDraw_.get(), 64, 48);
  fill(back.get(), [](int x, int y) { return std::uint32_t(y << 8 | x); });
  // Equal pixels in a different surface: a repaint has to depend on the content, not on which
  // surface is blitted.
  auto twin = createOffscreen(directDraw_.get(), 64, 48);
  fill(twin.get(), [](int x, int y) { return std::uint32_t(y << 8 | x); });
  const auto present = [&](IDirectDrawSurface* source) {
    RECT whole{0, 0, 64, 48};
    require(primary_->Blt(&whole, source, nullptr, DDBLT_WAIT, nullptr), "Blt");
  };
  // Refills the whole back surface, so it differs from the pattern at this one pixel only and an
  // earlier change does not linger.
  const auto setPixel = [&](int x, int y, std::uint32_t value) {
    fill(back.get(), [&](int u, int v) { return u == x && v == y ? value : std::uint32_t(v << 8 | u); });
  };
  // Compares the whole window with the pattern, except for pixel (3, 2), whose value the caller
  // gives. Unchanged, it is 2 << 8 | 3, or 0x0203.
  const auto showsBack = [&](std::uint32_t at3x2) {
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const std::uint32_t expected = x == 3 && y == 2 ? at3x2 : std::uint32_t(y << 8 | x);
        if (shown().xrgb[std::size_t(y) * 64 + x] != expected) return false;
      }
    return true;
  };
  const auto part = [](const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  };

  present(back.get());
  // Taking the invalidated part also empties it, so the steps below each see only what they caused
  // themselves.
  EXPECT_EQ(part(window.takeInvalidated()), "0,0,64,48") << "the first picture";
  const struct {
    const char* what;
    std::function<void()> change;
    const char* repainted;  // the part, or "0,0,0,0" for none
    std::uint32_t at3x2;
  } steps[] = {
      {"the same picture again", [] {}, "0,0,0,0", 0x0203},
      {"another surface with equal pixels", [&] { present(twin.get()); }, "0,0,0,0", 0x0203},
      // All of it: the part a closed dialog uncovered may still wait for its expose.
      {"one pixel changed", [&] { setPixel(3, 2, 0xFFFFFF); }, "0,0,64,48", 0xFFFFFF},
      {"locked and unlocked, pixels kept", [&] { setPixel(3, 2, 0xFFFFFF); }, "0,0,0,0", 0xFFFFFF},
      {"minimised: drawn but not repainted",
       [&] {
         window.setMinimized(true);
         setPixel(3, 2, 0x123456);
       },
       "0,0,0,0", 0x123456},
      // The window repaints all of itself from its pixels when it comes back.
      {"restored", [&] { window.setMinimized(false); }, "0,0,64,48", 0x123456},
      {"restored, the same picture", [] {}, "0,0,0,0", 0x123456},
  };
  // The steps build on one another and must stay in this order: "pixels kept" writes the value the
  // step before it left, and "restored" needs the window minimised.
  for (const auto& step : steps) {
    step.change();
    present(back.get());
    EXPECT_EQ(part(window.takeInvalidated()), step.repainted) << step.what;
    EXPECT_TRUE(showsBack(step.at3x2)) << step.what << ": the window's pixels";
  }

  // The window grows: its new pixels are drawn though the picture is the same.
  SetWindowPos(window_, nullptr, 0, 0, 64, 60, SWP_NOZORDER);
  RECT taller{0, 0, 64, 60};
  auto tall = createOffscreen(directDraw_.get(), 64, 60);
  fill(tall.get(), [](int, int) { return 0x00FF00u; });
  require(primary_->Blt(&taller, tall.get(), nullptr, DDBLT_WAIT, nullptr), "Blt");
  // Drops the repaint of the grown window, so that the check below sees only what follows.
  window.takeInvalidated();
  // Shrinking gives up rows 48 to 59 and growing brings them back without the old picture.
  // Blitting the same surface again must therefore draw, although the source has not changed.
  SetWindowPos(window_, nullptr, 0, 0, 64, 48, SWP_NOZORDER);
  SetWindowPos(window_, nullptr, 0, 0, 64, 60, SWP_NOZORDER);
  require(primary_->Blt(&taller, tall.get(), nullptr, DDBLT_WAIT, nullptr), "Blt");
  EXPECT_EQ(part(window.takeInvalidated()), "0,0,64,60") << "the window regained rows";
  // The last pixel lies in row 59, among the rows regained.
  EXPECT_EQ(shown().xrgb.back(), 0x00FF00u);
}

// Where the display reads the window's pixels from their memory after each
// repaint asked for, as an X server reads a shared segment, a blit writes
// into them only once the display has read them: unscaled, stretched and
// into part of the window, one after another.
TEST_F(PrimarySurfaceTest, NoBlitChangesThePixelsWhileTheDisplayReadsThem) {
  // Has to come before open(), which passes it on.
  sharedPixels_ = true;
  open(kXrgb8888, RECT{0, 0, 64, 48});
  auto whole = createOffscreen(directDraw_.get(), 64, 48);
  auto half = createOffscreen(directDraw_.get(), 32, 24);
  struct Case {
    const char* what;
    IDirectDrawSurface* source;
    RECT dst;
  } cases[] = {
      {"unscaled", whole.get(), {0, 0, 64, 48}},
      {"stretched", half.get(), {0, 0, 64, 48}},
      {"into part", whole.get(), {8, 4, 40, 20}},
      {"unscaled again", whole.get(), {0, 0, 64, 48}},
  };
  std::uint32_t colour = 0x102030;
  for (Case& c : cases) {
    // A new colour for each blit: an unchanged picture would ask for no repaint, and the display
    // would then have nothing to read.
    colour += 0x010101;
    fill(c.source, [&](int, int) { return colour; });
    ASSERT_EQ(hex(primary_->Blt(&c.dst, c.source, nullptr, DDBLT_WAIT, nullptr)), hex(DD_OK)) << c.what;
    // The rectangle's top-left pixel. For the blit into part of the window that is 4 * 64 + 8, or
    // 264.
    EXPECT_EQ(shown().xrgb[std::size_t(c.dst.top) * 64 + std::size_t(c.dst.left)], colour) << c.what;
  }
  const auto& window = gui_->window(window_);
  EXPECT_EQ(window.tornReads(), 0);

  // A writer that does not wait tears the picture the display reads.
  shown().xrgb[0] ^= 1;
  fill(whole.get(), [](int, int) { return 0xFFFFFFu; });
  // White differs from the picture shown, so this blit has to write, and for that it first waits
  // until the display has read the altered pixels. The torn read is counted by the time it
  // returns.
  primary_->Blt(nullptr, whole.get(), nullptr, DDBLT_WAIT, nullptr);
  EXPECT_EQ(window.tornReads(), 1);
}

TEST_F(PrimarySurfaceTest, NothingIsDrawnOutsideOurWindows) {
  open(kXrgb8888, RECT{0, 0, 64, 48});
  auto source = createOffscreen(directDraw_.get(), 64, 48);
  fill(source.get(), [](int, int) { return 0x00FFFFFFu; });
  // Without a destination rectangle the blit covers the whole screen. The source has a single
  // colour, so the scaling does not affect the values expected.
  auto blitAll = [&] { return primary_->Blt(nullptr, source.get(), nullptr, DDBLT_WAIT, nullptr); };
  const std::vector<std::uint32_t> black(64 * 48, 0);

  // Success and drawing are separate here: without a clipper the blit reports DD_OK yet touches no
  // pixel, whereas a clipper bound to no window makes it fail.
  require(primary_->SetClipper(nullptr), "SetClipper(NULL)");
  EXPECT_EQ(hex(blitAll()), hex(DD_OK)) << "no clipper";
  EXPECT_TRUE(std::ranges::equal(shown().xrgb, black)) << "no clipper: the window is not ours to draw in";
  EXPECT_EQ(invalidations(), 0);

  LPDIRECTDRAWCLIPPER unbound = nullptr;
  require(directDraw_->CreateClipper(0, &unbound, nullptr), "CreateClipper");
  Ref<IDirectDrawClipper> heldUnbound(unbound);
  require(primary_->SetClipper(unbound), "SetClipper");
  EXPECT_EQ(hex(blitAll()), hex(DDERR_NOCLIPLIST)) << "a clipper bound to no window";
  EXPECT_TRUE(std::ranges::equal(shown().xrgb, black));

  require(primary_->SetClipper(clipper_.get()), "SetClipper");
  EXPECT_EQ(hex(blitAll()), hex(DD_OK));
  EXPECT_EQ(shown().xrgb[0], 0xFFFFFFu) << "bound again";

  platform::gui::destroyWindow(window_);
  // Only the result is checked, because shown() would look up the window just destroyed.
  EXPECT_EQ(hex(blitAll()), hex(DD_OK)) << "the clipper's window is gone: nothing shows";
}

TEST_F(PrimarySurfaceTest, ThePrimarySurfaceOutlivesItsDirectDrawObject) {
  open(kRgb565, RECT{0, 0, 32, 16});
  auto source = createOffscreen(directDraw_.get(), 32, 16);
  fill(source.get(), [](int, int) { return 0xF800u; });
  // Ref's release() gives up the pointer without dropping the count, so the Release after it
  // returns the true remainder. Zero means that the surfaces keep no counted reference to the
  // DirectDraw object.
  EXPECT_EQ(directDraw_.release()->Release(), 0u);
  EXPECT_EQ(clipper_.release()->Release(), 1u) << "the primary surface holds the clipper";
  EXPECT_EQ(hex(primary_->Blt(nullptr, source.get(), nullptr, DDBLT_WAIT, nullptr)), hex(DD_OK));
  // Index 511, the last pixel of the 32 by 16 window. Pure red 0xF800 still converts correctly, so
  // the surface kept its format.
  EXPECT_EQ(shown().xrgb[31 + 15 * 32], 0xFF0000u);
}

TEST_F(PrimarySurfaceTest, ClippersCheckTheirWindowAndAttachOnlyToThePrimarySurface) {
  open(kXrgb8888, RECT{0, 0, 64, 48});
  // Gives a handle that was once valid but no longer names a window, for the SetHWnd cases below.
  HWND gone = openWindow(RECT{0, 0, 10, 10});
  platform::gui::destroyWindow(gone);
  // Starts as a non-null value, so the check below proves that the failing call itself cleared it.
  LPDIRECTDRAWCLIPPER clipper = reinterpret_cast<LPDIRECTDRAWCLIPPER>(0x5A5A5A5A);
  EXPECT_EQ(hex(directDraw_->CreateClipper(1, &clipper, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "flags";
  EXPECT_EQ(clipper, nullptr);
  EXPECT_EQ(hex(directDraw_->CreateClipper(0, &clipper, directDraw_.get())),
            hex(DDERR_INVALIDPARAMS))
      << "an outer object";
  EXPECT_EQ(hex(directDraw_->CreateClipper(0, nullptr, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "no out-parameter";

  struct Case {
    const char* what;
    DWORD flags;
    HWND window;
    HRESULT expected;
  } cases[] = {
      {"flags", 1, window_, DDERR_INVALIDPARAMS},
      {"no window", 0, nullptr, DDERR_INVALIDPARAMS},
      {"a destroyed window", 0, gone, DDERR_INVALIDPARAMS},
      {"a live window", 0, window_, DD_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(clipper_->SetHWnd(c.flags, c.window)), hex(c.expected)) << c.what;

  auto offscreen = createOffscreen(directDraw_.get(), 8, 8);
  EXPECT_EQ(hex(offscreen->SetClipper(clipper_.get())), hex(DDERR_UNSUPPORTED))
      << "an off-screen surface";
  // Implements the interface but was not made by this library. It lives on the stack, so its
  // counts are constant and Release frees nothing.
  struct ForeignClipper final : IDirectDrawClipper {
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT SetHWnd(DWORD, HWND) override { return DD_OK; }
  } foreign;
  EXPECT_EQ(hex(primary_->SetClipper(&foreign)), hex(DDERR_INVALIDOBJECT)) << "not of ours";

  // A new clipper takes the old one's place and gives back its reference.
  LPDIRECTDRAWCLIPPER second = nullptr;
  require(directDraw_->CreateClipper(0, &second, nullptr), "CreateClipper");
  Ref<IDirectDrawClipper> heldSecond(second);
  // AddRef returns the new count and serves to read it; the Release after it restores the count.
  // Three also shows that the refused calls above left no reference behind.
  EXPECT_EQ(clipper_->AddRef(), 3u) << "ours, the primary surface's and this one";
  clipper_->Release();
  require(primary_->SetClipper(second), "SetClipper");
  EXPECT_EQ(clipper_->AddRef(), 2u) << "the primary surface let go of the first clipper";
  clipper_->Release();
}

}  // namespace
}  // namespace ddraw_test
