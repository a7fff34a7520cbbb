// The application's idle passes: their 42 ms pace, in pairs, on the manual
// clock, and across the clock's wrap.
#include <chrono>
#include <vector>

#include "DDApp.h"
#include "tests/mainwnd/window_fixture.h"

using namespace std::chrono_literals;
using mainwnd_test::WindowTest;

namespace {

constexpr auto kNearWrap = std::chrono::milliseconds((1ull << 32) - 60);

class PacingTest : public WindowTest {
 protected:
  explicit PacingTest(platform::ClockTime start = std::chrono::seconds(1000)) : WindowTest(start) {}

  // Starts the program, lets `setup` pass, and runs `passes` idle passes;
  // gives the clock reading at each presentation, from InitInstance on.
  std::vector<DWORD> presentations(std::chrono::milliseconds setup, int passes, LONG firstCount) {
    const DWORD start = timeGetTime();
    EXPECT_TRUE(app_.InitInstance());
    clock_->advance(setup);
    std::vector<DWORD> at;
    const int shownBefore = window().invalidations();
    for (int pass = 0; pass < passes; ++pass) {
      // A new back-surface pixel for each pass, so that each presentation
      // changes the window (an unchanged picture is not repainted).
      markBackSurface(DWORD(pass + 1));
      EXPECT_TRUE(app_.OnIdle(firstCount + pass));
      at.push_back(timeGetTime() - start);
    }
    EXPECT_EQ(window().invalidations() - shownBefore, passes) << "every pass presents";
    return at;
  }

  static void markBackSurface(DWORD value) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(frame().m_pBackSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    *static_cast<DWORD*>(desc.lpSurface) = value;
    frame().m_pBackSurface->Unlock(nullptr);
  }

  ~PacingTest() override {
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
  }

  CDDApp app_;
};

class WrappingPacingTest : public PacingTest {
 protected:
  WrappingPacingTest() : PacingTest(kNearWrap) {}
};

}  // namespace

TEST_F(PacingTest, PassesPresentInPairsEvery42Milliseconds) {
  const struct {
    std::chrono::milliseconds setup;
    LONG firstCount;
    std::vector<DWORD> expected;
  } cases[] = {
      // A long set-up: the first pass presents at once.
      {50ms, 0, {50, 92, 92, 134, 134, 176, 176}},
      // Exactly 42 ms: a wait of 0, no sleep.
      {42ms, 0, {42, 84, 84, 126, 126}},
      // A short set-up: the first pass sleeps for the rest of the 42 ms,
      // and each later one until 42 ms after the reading before it.
      {10ms, 0, {42, 52, 84, 94, 126}},
      // The count that the loop passes changes nothing.
      {50ms, 1000, {50, 92, 92, 134, 134, 176, 176}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("set-up " + std::to_string(c.setup.count()) + " ms, first count " +
                 std::to_string(c.firstCount));
    EXPECT_EQ(presentations(c.setup, int(c.expected.size()), c.firstCount), c.expected);
    app_.m_pMainWnd->DestroyWindow();
    resetGui();
  }
}

TEST_F(PacingTest, APassLongAfterThePreviousOneDoesNotSleep) {
  ASSERT_TRUE(app_.InitInstance());
  clock_->advance(50ms);
  app_.OnIdle(0);
  clock_->advance(500ms);  // a modal dialog, say
  const DWORD before = timeGetTime();
  app_.OnIdle(0);
  EXPECT_EQ(timeGetTime(), before);
}

TEST_F(WrappingPacingTest, TheClocksWrapChangesNothing) {
  const std::vector<DWORD> at = presentations(50ms, 5, 0);
  EXPECT_EQ(at, (std::vector<DWORD>{50, 92, 92, 134, 134}));
  EXPECT_LT(timeGetTime(), 1000u) << "the clock wrapped during the passes";
}
