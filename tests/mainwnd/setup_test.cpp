// The main window's set-up: the window, the sound device, the display
// device, each failure with its message, and what is left afterwards.
#include <string>

#include "DDApp.h"
#include "platform/afx/entry.h"
#include "window_fixture.h"

using namespace mainwnd_test;

namespace {

// What the window held while its failure message was up.
struct AtTheBox {
  // Stays false when no box came up; the other two flags then mean nothing, because they are
  // filled in at the same moment.
  bool sawBox = false;
  bool windowStanding = false;
  bool devicesReleased = false;
};

class SetupTest : public WindowTest {
 protected:
  // Runs the program; notes the frame's state at its first message box.
  int runProgram() {
    // The state is taken while the box is still up, since the window is gone once the program has
    // ended. The guard keeps the first box's values if another one follows.
    gui_->whileModal([this] {
      if (at_.sawBox) return;
      at_.sawBox = true;
      CDDFramw& f = frame();
      // Both are needed: the frame must still hold its handle, and the display must still know
      // exactly one window.
      at_.windowStanding = f.m_hWnd != NULL && gui_->windows().size() == 1;
      at_.devicesReleased = !f.m_pDirectDraw && !f.m_pPrimarySurface && !f.m_pBackSurface &&
                            !f.m_pClipper && !f.m_pDirectSound;
    });
    return platform::afx::runApplication(resources::programResources());
  }

  CDDApp app_;
  AtTheBox at_;
};

}  // namespace

// Each row lets one step of the device set-up fail, in the order of the steps, so that later rows
// have more to release. nth tells calls of the same name apart, as with the two CreateSurface
// rows. line is the number the report must name, for instance "Zeile 139" for DirectDrawCreate, so
// a change to the reported numbers has to be made here too.
TEST_F(SetupTest, ADisplayDeviceFailureShowsItsReportAndReleasesEverything) {
  const struct {
    std::string operation;
    int nth;
    HRESULT code;
    int line;
  } cases[] = {
      {"DirectDrawCreate", 1, DDERR_NODIRECTDRAWHW, 139},
      {"IDirectDraw::SetCooperativeLevel", 1, DDERR_HWNDALREADYSET, 145},
      {"IDirectDraw::CreateSurface", 1, DDERR_PRIMARYSURFACEALREADYEXISTS, 157},
      {"IDirectDraw::CreateSurface", 2, DDERR_OUTOFMEMORY, 165},
      {"IDirectDraw::CreateClipper", 1, DDERR_GENERIC, 171},
      {"IDirectDrawClipper::SetHWnd", 1, DDERR_INVALIDPARAMS, 174},
      {"IDirectDrawSurface::SetClipper", 1, DDERR_NOCLIPPERATTACHED, 177},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation + " #" + std::to_string(c.nth));
    // The fault of the row before must not fire again, and the fresh display starts without boxes
    // or windows, so the counts below belong to this row alone.
    platform::faults::clear();
    platform::faults::inject(c.operation, c.nth, c.code);
    resetGui();
    at_ = {};
    EXPECT_NE(runProgram(), 0);
    ASSERT_EQ(gui_->messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, reportFor(c.code, c.line));
    EXPECT_EQ(lastBox().caption, app_.m_pszAppName) << "no caption of its own";
    EXPECT_TRUE(at_.windowStanding) << "the framework, not the frame, destroys the window";
    EXPECT_TRUE(at_.devicesReleased);
    EXPECT_TRUE(gui_->windows().empty()) << "the window is gone once the program ended";
  }
}

TEST_F(SetupTest, SoundDeviceFailuresShowTheirMessages) {
  const struct {
    const char* name;
    bool devicePresent;
    const char* injected;
    const char* message;
  } cases[] = {
      {"no output device", false, nullptr, "Direct Sound creation failed"},
      {"cooperative level refused", true, "IDirectSound::SetCooperativeLevel",
       "Unable to set Cooperative Level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::faults::clear();
    // A null name means that no call is made to fail; the missing output device is then the
    // failure.
    if (c.injected) platform::faults::inject(c.injected, 1, DSERR_INVALIDCALL);
    // Stands in for the fixture's audio_ during this one case and ends with the iteration.
    platform::audio::memory::ScopedMemoryAudio audio({.present = c.devicePresent});
    resetGui();
    at_ = {};
    EXPECT_NE(runProgram(), 0);
    ASSERT_EQ(gui_->messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, c.message);
    EXPECT_TRUE(at_.devicesReleased);
  }
}

TEST_F(SetupTest, AWindowThatCannotBeCreatedCreatesNoDevice) {
  // The frame's device pointers must all be null at the box, which shows that the window comes
  // before any device.
  gui_->failWindowCreation();
  EXPECT_NE(runProgram(), 0);
  ASSERT_EQ(gui_->messageBoxes().size(), 1u);
  EXPECT_EQ(lastBox().text, "CWnd::Create fehlgeschlagen");
  EXPECT_EQ(lastBox().caption, app_.m_pszAppName);
  EXPECT_TRUE(at_.devicesReleased) << "no device was created";
}

TEST_F(SetupTest, ASuccessfulSetupPlacesTheWindowAndMakesTheDevices) {
  // Called directly and not through runProgram(), so no message loop runs and the window stays up
  // to be looked at.
  ASSERT_TRUE(app_.InitInstance());
  CDDFramw& f = frame();
  EXPECT_TRUE(gui_->messageBoxes().empty());
  EXPECT_TRUE(window().visible());
  const RECT outer = window().outerRect();
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.right - outer.left, 512);
  EXPECT_EQ(outer.bottom - outer.top, 384);
  ASSERT_NE(window().menu(), nullptr);
  EXPECT_EQ(window().menu()->id, 129u);
  ASSERT_NE(window().icon(), nullptr);
  EXPECT_EQ(window().icon()->images.size(), 2u);
  EXPECT_EQ(f.m_bBlown, 0);
  EXPECT_EQ(f.m_nBorderX, 0);
  // The vertical border is the menu bar alone, so the drawing area begins right below it at the
  // window's left edge.
  EXPECT_EQ(f.m_nBorderY, window().menuBarHeight()) << "no frame or caption inside the window";

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(f.m_pBackSurface->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 512u);
  // As tall as the outer window, and so taller than the drawing area by the height of the menu
  // bar.
  EXPECT_EQ(desc.dwHeight, 384u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u) << "the display's format";
  EXPECT_NE(f.m_pDirectSound, nullptr);
  EXPECT_NE(f.m_pClipper, nullptr);
  // This fixture has no teardown for the window, so the test has to destroy it.
  f.DestroyWindow();
}
