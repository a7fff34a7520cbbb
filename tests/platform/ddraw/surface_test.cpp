// The DirectDraw object and its off-screen surfaces: creation and refusals,
// descriptions per display format, locks, reference counts and faults.
#include <gtest/gtest.h>

#include "ddraw_fixture.h"

namespace ddraw_test {
namespace {

// A non-null pointer that must not be dereferenced. Out-parameters start with it, so a null
// afterwards proves that the failed call cleared them.
LPDIRECTDRAWSURFACE const kGarbageSurface = reinterpret_cast<LPDIRECTDRAWSURFACE>(0x5A5A5A5A);

TEST_F(DirectDrawTest, DirectDrawCreateRefusesWhatItCannotServe) {
  GUID driver{};
  // The address points at no object: the call has to refuse an outer object without using it.
  IUnknown* outer = reinterpret_cast<IUnknown*>(0x1234);
  struct Case {
    const char* what;
    GUID* driver;
    IUnknown* outer;
    bool display;
    HRESULT expected;
  } cases[] = {
      {"a driver other than the default", &driver, nullptr, true, DDERR_INVALIDDIRECTDRAWGUID},
      {"an outer object", nullptr, outer, true, DDERR_INVALIDPARAMS},
      {"no display", nullptr, nullptr, false, DDERR_CURRENTLYNOTAVAIL},
  };
  for (const Case& c : cases) {
    // Each case begins with a newly set up display, and then sets its availability itself.
    useDisplay(kXrgb8888);
    gui_->setDisplayAvailable(c.display);
    auto* directDraw = reinterpret_cast<LPDIRECTDRAW>(0x5A5A5A5A);
    EXPECT_EQ(hex(DirectDrawCreate(c.driver, &directDraw, c.outer)), hex(c.expected)) << c.what;
    EXPECT_EQ(directDraw, nullptr) << c.what << ": the out-parameter must be cleared";
  }
  // The last case left the display unavailable, so this also shows that the missing out-parameter
  // is reported ahead of the missing display.
  EXPECT_EQ(hex(DirectDrawCreate(nullptr, nullptr, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "no out-parameter";
}

class SurfaceFormatTest : public DirectDrawTest, public ::testing::WithParamInterface<Display> {
 protected:
  // Replaces the base class's SetUp, so the parameter's format is the one display chosen before
  // the test body runs. TearDown is still inherited.
  void SetUp() override { useDisplay(GetParam()); }
};

// Compares a reported format field by field with the display's. One byte per pixel means palette
// indexes: the flag DDPF_PALETTEINDEXED8 joins DDPF_RGB, and the three masks are zero. `what`
// names the case in a failure.
void expectDisplayFormat(const DDPIXELFORMAT& got, const Display& display, const char* what) {
  const bool indexed = display.bytes == 1;
  EXPECT_EQ(got.dwSize, sizeof(DDPIXELFORMAT)) << what;
  EXPECT_EQ(got.dwFlags, DDPF_RGB | (indexed ? DDPF_PALETTEINDEXED8 : 0)) << what;
  EXPECT_EQ(got.dwRGBBitCount, display.format.bitsPerPixel) << what;
  EXPECT_EQ(hex(got.dwRBitMask), hex(display.format.redMask)) << what;
  EXPECT_EQ(hex(got.dwGBitMask), hex(display.format.greenMask)) << what;
  EXPECT_EQ(hex(got.dwBBitMask), hex(display.format.blueMask)) << what;
  EXPECT_EQ(got.dwRGBAlphaBitMask, 0u) << what;
}

TEST_P(SurfaceFormatTest, SurfacesWithoutAFormatTakeTheDisplaysAndStartBlack) {
  const Display& display = GetParam();
  auto directDraw = createDirectDraw();
  // An off-screen surface that names no memory is reported with DDSCAPS_SYSTEMMEMORY added. One
  // that names it gets back exactly the caps it asked for.
  struct Case {
    const char* what;
    DWORD caps;
    DWORD reported;
  } cases[] = {
      {"the back surface", DDSCAPS_OFFSCREENPLAIN, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
      {"a player's surface", DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE,
       DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE},
  };
  for (const Case& c : cases) {
    // An odd width, so that rows are padded to four bytes except at 32 bits.
    auto surface = createSurface(directDraw.get(), offscreenDesc(5, 3, c.caps));
    const DDSURFACEDESC desc = describe(surface.get());
    EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC)) << c.what;
    EXPECT_EQ(desc.dwFlags, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT)
        << c.what;
    EXPECT_EQ(desc.dwWidth, 5u) << c.what;
    EXPECT_EQ(desc.dwHeight, 3u) << c.what;
    // Rounded up to a multiple of four. Five pixels take 5, 10, 15 or 20 bytes at 1, 2, 3 or 4
    // bytes each, giving pitches of 8, 12, 16 and 20.
    EXPECT_EQ(desc.lPitch, (5 * display.bytes + 3) / 4 * 4) << c.what;
    EXPECT_EQ(hex(desc.ddsCaps.dwCaps), hex(c.reported)) << c.what;
    // The address is given out by Lock alone, and the flags above leave out DDSD_LPSURFACE to
    // match.
    EXPECT_EQ(desc.lpSurface, nullptr) << c.what << ": not locked";
    expectDisplayFormat(desc.ddpfPixelFormat, display, c.what);

    const Pixels pixels = read(surface.get());
    // 5 x 3 pixels, all zero, before anything was drawn. read() leaves out the padding at the ends
    // of the rows.
    EXPECT_EQ(pixels.values, std::vector<std::uint32_t>(15, 0)) << c.what;
  }
}

TEST_P(SurfaceFormatTest, ThePrimarySurfaceIsTheScreenInTheDisplaysFormat) {
  auto directDraw = createDirectDraw();
  HWND window = openWindow(RECT{0, 0, 512, 384});
  // The primary surface can't be created before this.
  require(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  auto primary = createSurface(directDraw.get(), primaryDesc());
  const DDSURFACEDESC desc = describe(primary.get());
  // Unlike an off-screen surface, the primary one reports no pitch. Its size is the screen's and
  // not that of the 512 x 384 window.
  EXPECT_EQ(desc.dwFlags, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT);
  EXPECT_EQ(desc.dwWidth, 1024u);
  EXPECT_EQ(desc.dwHeight, 768u);
  EXPECT_EQ(hex(desc.ddsCaps.dwCaps), hex(DDSCAPS_PRIMARYSURFACE));
  expectDisplayFormat(desc.ddpfPixelFormat, GetParam(), "the primary surface");
}

// Runs both parameterised tests once per display, ten tests in all, with the display's name at the
// end of each test's name.
INSTANTIATE_TEST_SUITE_P(Displays, SurfaceFormatTest, ::testing::ValuesIn(kDisplays),
                         displayName);

TEST_F(DirectDrawTest, ASurfaceMayAskForAnyDisplayFormatButNoOther) {
  auto directDraw = createDirectDraw();
  // The display itself stays at 32 bits throughout, so the other four formats show that a surface
  // may differ from the screen.
  for (const Display& display : kDisplays) {
    DDSURFACEDESC desc = offscreenDesc(4, 4);
    // Without this flag the format below would not count, and the surface would take the
    // display's.
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (display.bytes == 1 ? DDPF_PALETTEINDEXED8 : 0);
    desc.ddpfPixelFormat.dwRGBBitCount = display.format.bitsPerPixel;
    desc.ddpfPixelFormat.dwRBitMask = display.format.redMask;
    desc.ddpfPixelFormat.dwGBitMask = display.format.greenMask;
    desc.ddpfPixelFormat.dwBBitMask = display.format.blueMask;
    auto surface = createSurface(directDraw.get(), desc);
    expectDisplayFormat(describe(surface.get()).ddpfPixelFormat, display, display.name);
  }

  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*spoil)(DDPIXELFORMAT&);
  } cases[] = {
      {"masks of no display", [](DDPIXELFORMAT& f) { f.dwRBitMask = 0x0F00; }},
      {"an alpha mask", [](DDPIXELFORMAT& f) { f.dwRGBAlphaBitMask = 0xFF000000; }},
      {"no DDPF_RGB", [](DDPIXELFORMAT& f) { f.dwFlags = 0; }},
      {"a palette at 32 bits", [](DDPIXELFORMAT& f) { f.dwFlags |= DDPF_PALETTEINDEXED8; }},
      {"dwSize 0", [](DDPIXELFORMAT& f) { f.dwSize = 0; }},
      {"12 bits", [](DDPIXELFORMAT& f) { f.dwRGBBitCount = 12; }},
  };
  for (const Case& c : cases) {
    DDSURFACEDESC desc = offscreenDesc(4, 4);
    desc.dwFlags |= DDSD_PIXELFORMAT;
    // A format that would be accepted: 32 bits with the masks of Xrgb8888. Each case spoils one
    // field of it, so the refusal has a single cause.
    desc.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32,
                                         0xFF0000, 0xFF00, 0xFF, 0};
    c.spoil(desc.ddpfPixelFormat);
    LPDIRECTDRAWSURFACE surface = kGarbageSurface;
    EXPECT_EQ(hex(directDraw->CreateSurface(&desc, &surface, nullptr)),
              hex(DDERR_INVALIDPIXELFORMAT))
        << c.what;
    EXPECT_EQ(surface, nullptr) << c.what;
  }
}

TEST_F(DirectDrawTest, CreateSurfaceRefusesBadDescriptions) {
  auto directDraw = createDirectDraw();
  struct Case {
    const char* what;
    DDSURFACEDESC desc;
    HRESULT expected;
  };
  // Takes the description by value, so each case changes its own copy and `plain` stays valid for
  // the rest.
  auto with = [](DDSURFACEDESC desc, auto change) {
    change(desc);
    return desc;
  };
  const DDSURFACEDESC plain = offscreenDesc(16, 16);
  // Sizes fail in two ways. Zero, or a value that is negative when read as signed such as
  // 0x80000000, is a bad parameter. A positive size that is too large is out of memory: 20000 x
  // 20000 at four bytes a pixel would need 1,600,000,000 bytes. One row of 16,777,217 pixels needs
  // far less, about 67 million bytes, but is refused for its width.
  const Case cases[] = {
      {"dwSize of the 32-bit platform", with(plain, [](auto& d) { d.dwSize = 108; }),
       DDERR_INVALIDPARAMS},
      {"dwSize 0", with(plain, [](auto& d) { d.dwSize = 0; }), DDERR_INVALIDPARAMS},
      {"width 0", offscreenDesc(0, 16), DDERR_INVALIDPARAMS},
      {"height 0", offscreenDesc(16, 0), DDERR_INVALIDPARAMS},
      {"width negative as signed", offscreenDesc(0x80000000u, 16), DDERR_INVALIDPARAMS},
      {"height -1", offscreenDesc(16, 0xFFFFFFFFu), DDERR_INVALIDPARAMS},
      {"wider than can be addressed", offscreenDesc((1u << 24) + 1, 1), DDERR_OUTOFMEMORY},
      {"more bytes than are ever allocated", offscreenDesc(20000, 20000), DDERR_OUTOFMEMORY},
      {"no width", with(plain, [](auto& d) { d.dwFlags &= ~DDSD_WIDTH; }), DDERR_INVALIDPARAMS},
      {"no height", with(plain, [](auto& d) { d.dwFlags &= ~DDSD_HEIGHT; }),
       DDERR_INVALIDPARAMS},
      {"unknown caps", offscreenDesc(16, 16, 0x00000004), DDERR_INVALIDCAPS},
      {"primary and off-screen", offscreenDesc(16, 16, DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN),
       DDERR_INVALIDCAPS},
      {"a primary surface of a chosen size",
       with(primaryDesc(), [](auto& d) {
         // 16 x 16 would be fine for an off-screen surface. A primary surface takes its size from
         // the screen, so naming one is refused.
         d.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
         d.dwWidth = d.dwHeight = 16;
       }),
       DDERR_INVALIDPARAMS},
      {"memory of the caller's", with(plain, [](auto& d) { d.dwFlags |= DDSD_LPSURFACE; }),
       DDERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // CreateSurface takes a pointer to non-const, and the table is const, so each call gets a
    // copy.
    DDSURFACEDESC desc = c.desc;
    LPDIRECTDRAWSURFACE surface = kGarbageSurface;
    EXPECT_EQ(hex(directDraw->CreateSurface(&desc, &surface, nullptr)), hex(c.expected))
        << c.what;
    EXPECT_EQ(surface, nullptr) << c.what;
  }

  // The description is valid from here on, so each refusal below comes from the other arguments.
  DDSURFACEDESC desc = plain;
  LPDIRECTDRAWSURFACE surface = kGarbageSurface;
  EXPECT_EQ(hex(directDraw->CreateSurface(nullptr, &surface, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "no description";
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(hex(directDraw->CreateSurface(&desc, nullptr, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "no out-parameter";
  EXPECT_EQ(hex(directDraw->CreateSurface(&desc, &surface, directDraw.get())),
            hex(DDERR_INVALIDPARAMS))
      << "an outer object";
  EXPECT_EQ(surface, nullptr);
}

TEST_F(DirectDrawTest, OnePrimarySurfaceAtATimeAfterTheCooperativeLevel) {
  auto directDraw = createDirectDraw();
  HWND window = openWindow(RECT{0, 0, 512, 384});
  DDSURFACEDESC desc = primaryDesc();
  LPDIRECTDRAWSURFACE surface = kGarbageSurface;
  // The description is the same one that succeeds further down. The missing cooperative level is
  // the sole reason for the refusal.
  EXPECT_EQ(hex(directDraw->CreateSurface(&desc, &surface, nullptr)),
            hex(DDERR_NOCOOPERATIVELEVELSET))
      << "before SetCooperativeLevel";
  EXPECT_EQ(surface, nullptr);

  require(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  auto first = createSurface(directDraw.get(), desc);
  // Set again because the refused call above left null, which would hide a failure to clear it.
  surface = kGarbageSurface;
  EXPECT_EQ(hex(directDraw->CreateSurface(&desc, &surface, nullptr)),
            hex(DDERR_PRIMARYSURFACEALREADYEXISTS))
      << "a second one";
  EXPECT_EQ(surface, nullptr);

  // The limit of one primary surface counts per DirectDraw object, so a second object may have its
  // own while the first still holds one.
  auto otherObject = createDirectDraw();
  require(otherObject->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  auto othersPrimary = createSurface(otherObject.get(), desc);  // one per object

  // Dropping the last reference frees the place at once. Creating the next primary surface before
  // this line would be refused as above.
  first.reset();
  auto again = createSurface(directDraw.get(), desc);  // the first one is gone
}

TEST_F(DirectDrawTest, SetCooperativeLevelChecksTheWindowAndTheLevel) {
  auto directDraw = createDirectDraw();
  HWND window = openWindow(RECT{0, 0, 512, 384});
  HWND gone = openWindow(RECT{0, 0, 100, 100});
  // The handle keeps its old value but no longer names a window, which has to be told apart from
  // null and from a live window.
  platform::gui::destroyWindow(gone);
  struct Case {
    const char* what;
    HWND window;
    DWORD flags;
    HRESULT expected;
  } cases[] = {
      {"no level", window, 0, DDERR_INVALIDPARAMS},
      {"a level besides normal", window, DDSCL_NORMAL | 0x1, DDERR_INVALIDPARAMS},
      {"no window", nullptr, DDSCL_NORMAL, DDERR_INVALIDPARAMS},
      {"a destroyed window", gone, DDSCL_NORMAL, DDERR_INVALIDPARAMS},
      {"our window", window, DDSCL_NORMAL, DD_OK},
  };
  // The accepted case is last, so it also shows that the refusals before it left the object
  // usable.
  for (const Case& c : cases)
    EXPECT_EQ(hex(directDraw->SetCooperativeLevel(c.window, c.flags)), hex(c.expected)) << c.what;
}

TEST_F(DirectDrawTest, LockAndUnlockThroughASurfacesLife) {
  auto directDraw = createDirectDraw();
  auto surface = createOffscreen(directDraw.get(), 8, 6);
  // Gives the blits below a partner that is not locked, so a busy answer can come just from
  // `surface`.
  auto other = createOffscreen(directDraw.get(), 8, 6);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;

  EXPECT_EQ(hex(surface->Unlock(nullptr)), hex(DDERR_NOTLOCKED)) << "never locked";

  // Recognisable wrong values, so that a Lock that left the address or the pitch unset would be
  // noticed.
  desc.lpSurface = reinterpret_cast<LPVOID>(0x5A5A5A5A);
  desc.lPitch = -7;
  ASSERT_EQ(hex(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)), hex(DD_OK));
  ASSERT_NE(desc.lpSurface, nullptr);
  ASSERT_NE(desc.lpSurface, reinterpret_cast<LPVOID>(0x5A5A5A5A));
  // Eight pixels of four bytes, already a multiple of four.
  EXPECT_EQ(desc.lPitch, 32);
  EXPECT_TRUE(desc.dwFlags & DDSD_LPSURFACE);
  std::memset(desc.lpSurface, 0x11, std::size_t(desc.lPitch) * 6);  // the whole surface is ours
  // Kept to check the partial lock further down, which relies on the surface's memory staying in
  // place between locks.
  BYTE* const first = static_cast<BYTE*>(desc.lpSurface);

  // A description of its own, so the refused lock can't disturb the one that describes the held
  // lock.
  DDSURFACEDESC second{};
  second.dwSize = sizeof second;
  EXPECT_EQ(hex(surface->Lock(nullptr, &second, DDLOCK_WAIT, nullptr)), hex(DDERR_SURFACEBUSY))
      << "a second lock";
  // A lock blocks blits in both directions: here the locked surface is the source, in the next
  // call the target. Reading the description needs no lock and still works.
  EXPECT_EQ(hex(other->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, nullptr)),
            hex(DDERR_SURFACEBUSY))
      << "a blit from a locked surface";
  EXPECT_EQ(hex(surface->BltFast(0, 0, other.get(), nullptr, DDBLTFAST_WAIT)),
            hex(DDERR_SURFACEBUSY))
      << "a blit to a locked surface";
  EXPECT_EQ(describe(surface.get()).dwWidth, 8u) << "the description while locked";

  EXPECT_EQ(hex(surface->Unlock(nullptr)), hex(DD_OK));
  EXPECT_EQ(hex(surface->Unlock(nullptr)), hex(DDERR_NOTLOCKED)) << "unlocked twice";
  EXPECT_EQ(hex(other->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, nullptr)), hex(DD_OK))
      << "after the unlock";
  // The last pixel of the 8 x 6 surface, four bytes of 0x11 each. It shows that the memset reached
  // the end and that the blit copied all of it.
  EXPECT_EQ(read(other.get()).at(7, 5), 0x11111111u);

  RECT part{3, 2, 5, 4};
  ASSERT_EQ(hex(surface->Lock(&part, &desc, DDLOCK_WAIT, nullptr)), hex(DD_OK)) << "a part";
  // Row 2, column 3 is 2 * 32 + 3 * 4 = 76 bytes in. The pitch is still that of the whole surface,
  // not of the part.
  EXPECT_EQ(static_cast<BYTE*>(desc.lpSurface), first + 2 * 32 + 3 * 4) << "its top-left pixel";
  EXPECT_EQ(hex(surface->Unlock(nullptr)), hex(DD_OK));

  // The right and bottom edges are exclusive, so on this 8 x 6 surface a right edge of 8 is
  // allowed and 9 is not. A rectangle that leaves the surface is refused, not clipped.
  struct Case {
    const char* what;
    RECT rect;
  } outside[] = {
      {"past the right edge", {4, 0, 9, 6}},
      {"above the top edge", {0, -1, 8, 6}},
      {"empty", {2, 2, 2, 4}},
      {"inverted", {5, 2, 3, 4}},
  };
  for (const Case& c : outside) {
    RECT rect = c.rect;
    EXPECT_EQ(hex(surface->Lock(&rect, &desc, DDLOCK_WAIT, nullptr)), hex(DDERR_INVALIDRECT))
        << c.what;
  }
  // The size is checked before anything is written, by Lock and GetSurfaceDesc alike.
  desc.dwSize = 108;
  EXPECT_EQ(hex(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "a wrong dwSize";
  EXPECT_EQ(hex(surface->GetSurfaceDesc(&desc)), hex(DDERR_INVALIDPARAMS)) << "a wrong dwSize";
  EXPECT_EQ(hex(surface->Lock(nullptr, nullptr, DDLOCK_WAIT, nullptr)), hex(DDERR_INVALIDPARAMS))
      << "no description";
  // Had one of the refused calls taken the lock, this Unlock would succeed.
  EXPECT_EQ(hex(surface->Unlock(nullptr)), hex(DDERR_NOTLOCKED)) << "no refused lock holds it";
}

TEST_F(DirectDrawTest, TheMainWindowsReleaseOrderGivesEverythingBack) {
  HWND window = openWindow(RECT{0, 0, 512, 384});
  // Raw pointers from here on, so that each Release is made by hand in the order under test and
  // its count can be checked. A failing require would skip these releases.
  LPDIRECTDRAW directDraw = createDirectDraw().release();
  require(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  LPDIRECTDRAWSURFACE primary = createSurface(directDraw, primaryDesc()).release();
  LPDIRECTDRAWSURFACE back = createOffscreen(directDraw, 512, 384).release();
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  require(directDraw->CreateClipper(0, &clipper, nullptr), "CreateClipper");
  require(clipper->SetHWnd(0, window), "SetHWnd");
  require(primary->SetClipper(clipper), "SetClipper");

  EXPECT_EQ(clipper->AddRef(), 3u) << "ours, the primary surface's, and this one";
  EXPECT_EQ(clipper->Release(), 2u);
  // This gives up the test's own reference. The pointer stays valid until the primary surface is
  // released two lines below, and must not be used after that.
  EXPECT_EQ(clipper->Release(), 1u) << "the primary surface still holds the clipper";
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(primary->Release(), 0u) << "it gives the clipper back as it goes";
  // Zero here shows that no surface or clipper kept a reference to the object.
  EXPECT_EQ(directDraw->Release(), 0u);
}

TEST_F(DirectDrawTest, APlayersSurfaceWorksBeforeAndAfterTheDirectDrawObjectGoes) {
  LPDIRECTDRAW directDraw = createDirectDraw().release();
  auto back = createOffscreen(directDraw, 16, 16);
  // Two equal surfaces: one is released while the DirectDraw object lives, the other is used and
  // released after it is gone.
  auto early = createSurface(directDraw, offscreenDesc(8, 8, DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE));
  auto late = createSurface(directDraw, offscreenDesc(8, 8, DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE));
  // Row in the upper half of the word, column in the lower, so a copied pixel tells where it came
  // from.
  fill(late.get(), [](int x, int y) { return 0x00010000u * y + x; });
  EXPECT_EQ(early.release()->Release(), 0u) << "released while the object lives";
  // The pointer is dead after this, and the surfaces must work without it.
  EXPECT_EQ(directDraw->Release(), 0u) << "surfaces hold no reference to the object";

  EXPECT_EQ(hex(back->BltFast(4, 4, late.get(), nullptr, DDBLTFAST_WAIT)), hex(DD_OK));
  // The copy starts at (4, 4), so target pixel (11, 10) is source pixel (7, 6), stored as
  // 0x00060007.
  EXPECT_EQ(read(back.get()).at(11, 10), 0x00060007u) << "a blit after the object is gone";
  EXPECT_EQ(late.release()->Release(), 0u);
}

// AddRef and Release both return the count after the change. Each object ends with one reference,
// which its Ref gives up at the end of the test.
TEST_F(DirectDrawTest, ReleaseReturnsTheReferencesLeft) {
  auto directDraw = createDirectDraw();
  auto surface = createOffscreen(directDraw.get(), 4, 4);
  EXPECT_EQ(surface->AddRef(), 2u);
  EXPECT_EQ(surface->AddRef(), 3u);
  EXPECT_EQ(surface->Release(), 2u);
  EXPECT_EQ(surface->Release(), 1u);
  EXPECT_EQ(directDraw->AddRef(), 2u);
  EXPECT_EQ(directDraw->Release(), 1u);
}

TEST_F(DirectDrawTest, AnInjectedFaultFailsTheNthCallOnceAndDoesNothing) {
  auto directDraw = createDirectDraw();
  HWND window = openWindow(RECT{0, 0, 512, 384});
  require(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");

  // As the main window's set-up sees it: the primary surface, then the back surface.
  platform::faults::inject("IDirectDraw::CreateSurface", 2, DDERR_OUTOFVIDEOMEMORY);
  // The first of the two calls counted by the fault, so it has to succeed. The call after it is
  // the one that fails.
  auto primary = createSurface(directDraw.get(), primaryDesc());
  DDSURFACEDESC desc = offscreenDesc(512, 384);
  LPDIRECTDRAWSURFACE surface = kGarbageSurface;
  EXPECT_EQ(hex(directDraw->CreateSurface(&desc, &surface, nullptr)),
            hex(DDERR_OUTOFVIDEOMEMORY));
  EXPECT_EQ(surface, nullptr);
  // The same description works now: a fault strikes once and is then used up, and the failed call
  // left nothing behind that blocks the next.
  auto back = createSurface(directDraw.get(), desc);  // the fault is spent

  LPDIRECTDRAWCLIPPER clipper = nullptr;
  require(directDraw->CreateClipper(0, &clipper, nullptr), "CreateClipper");
  Ref<IDirectDrawClipper> heldClipper(clipper);
  // Shared by the description and lock cases. Its dwSize has to stay right across all of them, or
  // they would be refused for that instead.
  DDSURFACEDESC lockDesc{};
  lockDesc.dwSize = sizeof lockDesc;

  // Every call is made twice, so each must undo what it creates or locks and be repeatable. Order
  // matters too: SetHWnd binds the clipper before SetClipper attaches it, and a clipper without a
  // window would make the later Blt fail with DDERR_NOCLIPLIST.
  struct Case {
    const char* operation;
    std::function<HRESULT()> call;
  } cases[] = {
      {"DirectDrawCreate",
       [] {
         LPDIRECTDRAW object = nullptr;
         const HRESULT result = DirectDrawCreate(nullptr, &object, nullptr);
         // The injected call leaves the pointer null. The second one creates an object, which is
         // released here.
         if (object) object->Release();
         return result;
       }},
      {"IDirectDraw::SetCooperativeLevel",
       [&] { return directDraw->SetCooperativeLevel(window, DDSCL_NORMAL); }},
      {"IDirectDraw::CreateClipper",
       [&] {
         LPDIRECTDRAWCLIPPER made = nullptr;
         const HRESULT result = directDraw->CreateClipper(0, &made, nullptr);
         if (made) made->Release();
         return result;
       }},
      {"IDirectDrawClipper::SetHWnd", [&] { return clipper->SetHWnd(0, window); }},
      {"IDirectDrawSurface::SetClipper", [&] { return primary->SetClipper(clipper); }},
      {"IDirectDrawSurface::GetSurfaceDesc", [&] { return back->GetSurfaceDesc(&lockDesc); }},
      {"IDirectDrawSurface::Lock",
       [&] {
         const HRESULT result = back->Lock(nullptr, &lockDesc, DDLOCK_WAIT, nullptr);
         // Unlocked only after a successful lock, since the injected failure leaves none to undo.
         // Without it the second call's lock would stay and the blits after it would be busy.
         if (result == DD_OK) back->Unlock(nullptr);
         return result;
       }},
      {"IDirectDrawSurface::Blt",
       [&] { return primary->Blt(nullptr, back.get(), nullptr, DDBLT_WAIT, nullptr); }},
      {"IDirectDrawSurface::BltFast",
       [&] { return primary->BltFast(0, 0, back.get(), nullptr, DDBLTFAST_WAIT); }},
  };
  for (const Case& c : cases) {
    // Set inside the loop, one fault at a time, so that it counts from the very next call of that
    // operation.
    platform::faults::inject(c.operation, 1, DDERR_GENERIC);
    EXPECT_EQ(hex(c.call()), hex(DDERR_GENERIC)) << c.operation << ", the injected call";
    EXPECT_EQ(hex(c.call()), hex(DD_OK)) << c.operation << ", the call after it";
  }

  // Unlock needs a lock to begin with, so it is tested apart from the table.
  require(back->Lock(nullptr, &lockDesc, DDLOCK_WAIT, nullptr), "Lock");
  platform::faults::inject("IDirectDrawSurface::Unlock", 1, DDERR_SURFACELOST);
  EXPECT_EQ(hex(back->Unlock(nullptr)), hex(DDERR_SURFACELOST));
  // DD_OK instead of DDERR_NOTLOCKED proves that the injected failure came before the surface was
  // unlocked. It also means that a caller who gets an error from Unlock still holds the lock.
  EXPECT_EQ(hex(back->Unlock(nullptr)), hex(DD_OK)) << "the failed unlock left it locked";
}

}  // namespace
}  // namespace ddraw_test
