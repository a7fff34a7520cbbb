// What the program's main does: InitInstance, then Run; a failed start-up
// destroys the main window, calls ExitInstance and ends with a failure.
#include <functional>

#include "framework_fixture.h"
#include "platform/afx/entry.h"

using namespace afx_test;
using Journal = std::vector<std::string>;

namespace {

class StartFrame : public CFrameWnd {
  DECLARE_DYNCREATE(StartFrame)

 public:
  ~StartFrame() override { note("frame deleted"); }
  BOOL DestroyWindow() override {
    note("DestroyWindow");
    return CFrameWnd::DestroyWindow();
  }
};

IMPLEMENT_DYNCREATE(StartFrame, CFrameWnd)

class StartApp : public CWinApp {
 public:
  // Consulted only after the frame has loaded. FALSE therefore gives a start that fails with its
  // window standing.
  BOOL succeed = TRUE;
  // Starts as a function that does nothing, because Run calls it without a check and an empty
  // std::function would throw.
  std::function<void()> beforeRun = [] {};

  BOOL InitInstance() override {
    note("InitInstance");
    auto* frame = static_cast<CFrameWnd*>(RUNTIME_CLASS(StartFrame)->CreateObject());
    // Stored before LoadFrame so that a failed start leaves the frame where runApplication can
    // find and destroy it.
    m_pMainWnd = frame;
    return frame->LoadFrame(IDR_MAINFRAME, WS_VISIBLE) && succeed;
  }
  int Run() override {
    note("Run");
    beforeRun();
    return CWinApp::Run();
  }
  BOOL OnIdle(LONG) override {
    note("idle");
    return FALSE;
  }
  int ExitInstance() override {
    note("ExitInstance");
    return CWinApp::ExitInstance();
  }
};

using Entry = Framework;

}  // namespace

TEST_F(Entry, StartsWithInitInstanceThenRunsTheLoopToItsEnd) {
  StartApp app;
  // The exit command is queued before the loop begins, so a message is already waiting and the
  // journal holds no "idle" entry.
  app.beforeRun = [&] { gui_.window(app.m_pMainWnd->m_hWnd).chooseCommand(ID_APP_EXIT); };
  EXPECT_EQ(platform::afx::runApplication(testResources()), 0);
  EXPECT_EQ(journal, (Journal{"InitInstance", "Run", "DestroyWindow", "frame deleted", "ExitInstance"}));
}

TEST_F(Entry, AFailedStartDestroysTheMainWindowAndEndsWithAFailureStatus) {
  struct Case {
    const char* what;
    bool windowFails;
  } cases[] = {{"the window stands, a device failed", false}, {"the window could not be created", true}};
  for (const Case& c : cases) {
    journal.clear();
    auto& gui = platform::gui::headless::select();
    if (c.windowFails) gui.failWindowCreation();
    // Created inside the loop so that one round's application is gone before the next begins.
    // runApplication is not given the object and has to find the existing one itself.
    StartApp app;
    app.succeed = FALSE;
    EXPECT_NE(platform::afx::runApplication(testResources()), 0) << c.what;
    // Both causes leave the same trace: no "Run", the frame destroyed while the application still
    // exists, and ExitInstance last.
    EXPECT_EQ(journal, (Journal{"InitInstance", "DestroyWindow", "frame deleted", "ExitInstance"})) << c.what;
    EXPECT_EQ(app.m_pMainWnd, nullptr) << c.what;
  }
}

TEST_F(Entry, WithoutAnApplicationObjectItSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::afx::runApplication(testResources()), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no application object"), std::string::npos);
}
