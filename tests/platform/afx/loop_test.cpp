// CWinApp::Run: idle passes between messages, the quit, ExitInstance, and
// exceptions that reach it.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "framework_fixture.h"
#include "platform/win32/deferred_exception.h"

using namespace afx_test;
using namespace std::chrono_literals;

namespace {

// Journals its commands and its end. A test hangs its own action on ID_ABOUT through onAbout,
// while ID_SMALL throws out of the handler.
class LoopFrame : public CFrameWnd {
  DECLARE_DYNCREATE(LoopFrame)

 public:
  ~LoopFrame() override { note("frame deleted"); }
  BOOL DestroyWindow() override {
    note("DestroyWindow");
    return CFrameWnd::DestroyWindow();
  }
  std::function<void()> onAbout = [] {};

 protected:
  afx_msg void OnAbout() {
    note("about");
    onAbout();
  }
  afx_msg void OnBlown() { note("blown"); }
  afx_msg void OnSmall() { throw std::runtime_error("thrown by a handler"); }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(LoopFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(LoopFrame, CFrameWnd)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_BLOWN, OnBlown)
ON_COMMAND(ID_SMALL, OnSmall)
END_MESSAGE_MAP()

class LoopApp : public CWinApp {
 public:
  LoopApp() : CWinApp("loop") {}
  // How a pass answers; the default asks for no more.
  std::function<BOOL(LONG)> idle = [](LONG) { return FALSE; };
  // Counts passes over the whole run, whereas the lCount given to OnIdle starts again at 0 after a
  // message.
  int passes = 0;

  BOOL OnIdle(LONG lCount) override {
    EXPECT_NE(m_pMainWnd, nullptr) << "an idle pass without a main window";
    note("idle " + std::to_string(lCount));
    ++passes;
    return idle(lCount);
  }
  int ExitInstance() override {
    note("ExitInstance");
    return CWinApp::ExitInstance();
  }

  // The cast holds because the fixture makes the main window a LoopFrame. Not to be called once
  // the window has gone, when m_pMainWnd is null.
  LoopFrame& frame() { return *static_cast<LoopFrame*>(m_pMainWnd); }
  platform::gui::headless::HeadlessWindow& window(platform::gui::headless::HeadlessDriver& gui) {
    return gui.window(m_pMainWnd->m_hWnd);
  }
};

class Loop : public Framework {
 protected:
  Loop() {
    m_frame = static_cast<LoopFrame*>(RUNTIME_CLASS(LoopFrame)->CreateObject());
    app_.m_pMainWnd = m_frame;
    EXPECT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME, WS_VISIBLE));
  }
  // After a normal Run the window is already gone and the pointer null. After an exception it
  // still stands and is destroyed here.
  ~Loop() override {
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
  }
  LoopApp app_;
  LoopFrame* m_frame;
};

using Journal = std::vector<std::string>;

}  // namespace

TEST_F(Loop, IdlePassesRunWhileTheQueueIsEmptyWithACountThatStartsAgainAfterAMessage) {
  int series = 0;
  // Series 0 queues "about" at its third pass. The handler raises series to 1 and the count
  // restarts, so the exit is chosen at the second pass of the new series.
  app_.idle = [&](LONG count) {
    if (series == 0 && count == 2) app_.window(gui_).chooseCommand(ID_ABOUT);
    if (series == 1 && count == 1) app_.window(gui_).chooseCommand(ID_APP_EXIT);
    return TRUE;
  };
  m_frame->onAbout = [&] { ++series; };
  const int status = app_.Run();
  EXPECT_EQ(journal, (Journal{"idle 0", "idle 1", "idle 2", "about", "idle 0", "idle 1", "DestroyWindow",
                              "frame deleted", "ExitInstance"}))
      << "no pass while a message waits, none after the main window went, ExitInstance once";
  EXPECT_EQ(status, 0) << "the quit's exit code through ExitInstance";
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
}

// As paints go before idle time on the platform: a window uncovered between
// two passes is repainted before the next, however many events that takes.
TEST_F(Loop, EveryNativeEventThatWaitsGoesBeforeTheNextIdlePass) {
  app_.idle = [&](LONG count) {
    // An exposure, the repaint it asks for, and the completion that follows.
    if (count == 0) {
      // Each event posts the next only when it runs itself. A loop that took just one event
      // between passes would put "idle 1" before "repaint".
      gui_.post([&] {
        note("exposure");
        gui_.post([&] {
          note("repaint");
          gui_.post([] { note("completion"); });
        });
      });
    }
    if (count == 1) app_.window(gui_).chooseCommand(ID_APP_EXIT);
    return TRUE;
  };
  app_.Run();
  EXPECT_EQ(journal, (Journal{"idle 0", "exposure", "repaint", "completion", "idle 1", "DestroyWindow",
                              "frame deleted", "ExitInstance"}));
}

TEST_F(Loop, OnceOnIdleAsksForNoMoreTheLoopWaitsForTheNextMessage) {
  // Counts 0 and 1 ask for more and count 2 declines, so three passes run and the loop waits. The
  // command from the thread restarts the count, and that fourth pass closes the window.
  app_.idle = [&](LONG count) {
    if (app_.passes == 4) app_.window(gui_).pressCloseButton();
    return count < 2;
  };
  // The handle is read here, before the thread starts, so the thread never touches the frame.
  HWND window = m_frame->m_hWnd;
  std::thread person([this, window] {
    // Gives the loop time to make its three passes and begin to wait.
    std::this_thread::sleep_for(20ms);
    // The thread only posts; the command is chosen when the loop runs the posted function.
    gui_.post([this, window] { gui_.window(window).chooseCommand(ID_BLOWN); });
  });
  app_.Run();
  person.join();
  EXPECT_EQ(journal, (Journal{"idle 0", "idle 1", "idle 2", "blown", "idle 0", "DestroyWindow", "frame deleted",
                              "ExitInstance"}))
      << "nothing between the pass that declined and the next message; the close button destroys the window";
}

TEST_F(Loop, AModalDialogMakesNoIdlePassesAndWhatArrivesMeanwhileWaits) {
  m_frame->onAbout = [&] {
    CDialog about(IDD_ABOUTBOX, m_frame);
    about.DoModal();
    note("about closed");
  };
  // Runs while the dialog is up. Both commands are queued behind the handler that opened the
  // dialog, so "about closed" comes before "blown".
  gui_.whileModal([&] {
    note("modal up");
    app_.window(gui_).chooseCommand(ID_BLOWN);
    app_.window(gui_).chooseCommand(ID_APP_EXIT);
  });
  // TRUE asks for another pass each time, so an idle pass made during the dialog would show in the
  // journal.
  app_.idle = [&](LONG) {
    if (app_.passes == 1) app_.window(gui_).chooseCommand(ID_ABOUT);
    return TRUE;
  };
  app_.Run();
  EXPECT_EQ(journal, (Journal{"idle 0", "about", "modal up", "about closed", "blown", "DestroyWindow",
                              "frame deleted", "ExitInstance"}));
}

TEST_F(Loop, AnExceptionFromAHandlerReachesRunWithTheMainWindowStanding) {
  // Queued before Run, so the loop handles it before it has any reason to idle.
  app_.window(gui_).chooseCommand(ID_SMALL);
  try {
    app_.Run();
    ADD_FAILURE() << "Run returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "thrown by a handler");
  }
  EXPECT_EQ(app_.m_pMainWnd, m_frame) << "the catcher tears the window down itself";
  EXPECT_EQ(journal, Journal{}) << "no idle pass before the queued command, no ExitInstance";
}

TEST_F(Loop, AnExceptionKeptByACallbackWakesTheWaitingLoopAndReachesRun) {
  std::thread timer([] {
    std::this_thread::sleep_for(20ms);
    // The exception is kept on this thread and thrown again by Run on the test's thread. The
    // single "idle 0" shows that the loop had gone idle first and was then woken.
    platform::runDeferringExceptions([] { throw std::runtime_error("thrown on the timer thread"); });
  });
  try {
    app_.Run();
    ADD_FAILURE() << "Run returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "thrown on the timer thread");
  }
  // Joined on both ways out of the try block, since destroying a thread that is still joinable
  // ends the program.
  timer.join();
  EXPECT_EQ(journal, Journal{"idle 0"});
}
