// The application object's start, its last-chance handler and its exit.
#include <stdexcept>
#include <string>

#include "DDApp.h"
#include "tests/mainwnd/window_fixture.h"

using mainwnd_test::WindowTest;

namespace {

// The application is a member, so it is constructed after the simulated desktop of the base class
// and destroyed before it.
class LifecycleTest : public WindowTest {
 protected:
  CDDApp app_;
};

}  // namespace

TEST_F(LifecycleTest, ExitCommandEndsTheLoopWithStatusZero) {
  ASSERT_TRUE(app_.InitInstance());
  // The command is given before Run starts, so the loop has to end without further input.
  window().chooseCommand(ID_APP_EXIT);
  EXPECT_EQ(app_.Run(), 0);
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
  EXPECT_TRUE(gui_->windows().empty());
  // An empty list shows that the exit did not pass through the exception handler.
  EXPECT_TRUE(gui_->messageBoxes().empty());
}

TEST_F(LifecycleTest, TheCloseButtonEndsTheProgramLikeExit) {
  ASSERT_TRUE(app_.InitInstance());
  window().pressCloseButton();
  EXPECT_EQ(app_.Run(), 0);
  EXPECT_TRUE(gui_->windows().empty());
}

TEST_F(LifecycleTest, AFailureInTheLoopTearsDownFirstThenShowsItsBox) {
  ASSERT_TRUE(app_.InitInstance());
  bool windowGoneAtTheBox = false;
  // The callback samples the state while the box is open; checking after Run could not tell which
  // came first.
  gui_->whileModal([&] { windowGoneAtTheBox = gui_->windows().empty() && !app_.m_pMainWnd; });
  // Posted rather than thrown here, so that the exception rises inside Run.
  gui_->post([] { throw std::runtime_error("the decoder broke"); });
  EXPECT_EQ(app_.Run(), -1);
  ASSERT_EQ(gui_->messageBoxes().size(), 1u);
  EXPECT_EQ(lastBox().text, "the decoder broke");
  EXPECT_EQ(lastBox().caption, "Unhandled Exception");
  EXPECT_EQ(lastBox().owner, nullptr);
  EXPECT_TRUE(windowGoneAtTheBox) << "player, devices and window go before the box";
}

TEST_F(LifecycleTest, ExitInstanceAfterTheWindowIsGoneDestroysNothing) {
  ASSERT_TRUE(app_.InitInstance());
  // DestroyWindow clears m_pMainWnd, so ExitInstance meets a null pointer and must still return 0.
  app_.m_pMainWnd->DestroyWindow();
  EXPECT_EQ(app_.m_pMainWnd, nullptr) << "the framework clears the main window";
  EXPECT_EQ(app_.ExitInstance(), 0);
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
}

TEST_F(LifecycleTest, TheApplicationTakesTheProgramsName) {
  // InitInstance is not called, so both facts hold from construction alone.
  EXPECT_STRNE(app_.m_pszAppName, "");
  EXPECT_EQ(AfxGetApp(), &app_);
}
