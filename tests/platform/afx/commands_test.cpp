// Command routing, accelerators and dropped files, runtime classes and
// dynamic creation, and the life of a frame window.
#include "framework_fixture.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/windows.h"

using namespace afx_test;
using Journal = std::vector<std::string>;

namespace {

// The middle link of the chain of message maps. RoutingFrame has its own entry for ID_SMALL but
// none for ID_BLOWN, so one command shows the derived map winning and the other shows the search
// going on to the base.
class BaseFrame : public CFrameWnd {
  DECLARE_DYNCREATE(BaseFrame)

 protected:
  afx_msg void OnBlown() { note("base blown"); }
  afx_msg void OnSmall() { note("base small"); }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(BaseFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(BaseFrame, CFrameWnd)
ON_COMMAND(ID_BLOWN, OnBlown)
ON_COMMAND(ID_SMALL, OnSmall)
END_MESSAGE_MAP()

class RoutingFrame : public BaseFrame {
  DECLARE_DYNCREATE(RoutingFrame)

 public:
  // What OnDropFiles read of the last drop, through the platform's calls.
  std::vector<std::string> dropped;
  // Kept after the handler returns, so that a test can ask whether the handle still gives any
  // files.
  HDROP lastDrop = nullptr;

  // The count covers all windows of the program, so "gone" is noted only when no other window
  // stands either. It shows that the window ends before its object does.
  ~RoutingFrame() override {
    note(std::string("frame deleted, window ") + (platform::gui::windowCount() == 0 ? "gone" : "standing"));
  }
  // The note proves that a way of closing came through this override. The frame is deleted in the
  // course of the base call, so nothing may touch the object after it.
  BOOL DestroyWindow() override {
    note("DestroyWindow");
    return BaseFrame::DestroyWindow();
  }

 protected:
  afx_msg void OnAbout() { note("frame about"); }
  afx_msg void OnSmall() { note("frame small"); }
  // Reads every file, the last one into a buffer two characters short; gives
  // the drop back only when it was of one file, to show that the framework
  // gives back the others.
  afx_msg void OnDropFiles(HDROP hDropInfo) {
    note("dropped");
    lastDrop = hDropInfo;
    dropped.clear();
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFile(hDropInfo, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < count; ++i) {
      // Without a buffer the call returns the length less the terminator, hence the one character
      // more.
      std::string path(DragQueryFile(hDropInfo, i, NULL, 0) + 1, '\0');
      // A name of n characters has a buffer of n + 1; told that it has n - 1, the call can copy
      // only n - 2 and the terminator. "Abend.avi" thus ends as "Abend.a".
      const UINT cut = i + 1 == count && count > 1 ? 2 : 0;
      // The returned count leaves out the terminator, so the resize drops it from the string.
      path.resize(DragQueryFile(hDropInfo, i, path.data(), UINT(path.size()) - cut));
      dropped.push_back(path);
    }
    if (count == 1) DragFinish(hDropInfo);
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(RoutingFrame, BaseFrame)

BEGIN_MESSAGE_MAP(RoutingFrame, BaseFrame)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_SMALL, OnSmall)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

class RoutingApp : public CWinApp {
 public:
  // The name given here is the caption that the help message box is expected to show.
  RoutingApp() : CWinApp("routing") {}

 protected:
  afx_msg void OnAbout() { note("app about"); }
  afx_msg void OnBlown() { note("app blown"); }
  DECLARE_MESSAGE_MAP()
};

// The frame's maps answer ID_ABOUT and ID_BLOWN first, so with a frame in place "app about" or
// "app blown" in the journal would mean a wrong order of search. ID_HELP stands in this map alone.
BEGIN_MESSAGE_MAP(RoutingApp, CWinApp)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_BLOWN, OnBlown)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

class Commands : public Framework {
 protected:
  // Makes the frame through its runtime class, as the framework does, and registers it as the main
  // window before loading it. The caller gets a plain pointer but must not delete it:
  // DestroyWindow does that.
  RoutingFrame* loadMainFrame(DWORD style = WS_VISIBLE) {
    auto* frame = static_cast<RoutingFrame*>(RUNTIME_CLASS(RoutingFrame)->CreateObject());
    app_.m_pMainWnd = frame;
    EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME, style));
    return frame;
  }
  ~Commands() override {
    // A test that has destroyed its frame finds a null pointer here, so no frame is destroyed
    // twice. This runs while app_ still exists, since members go after the destructor's body.
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
  }
  RoutingApp app_;
};

}  // namespace

TEST_F(Commands, ACommandGoesToTheFramesMapFirstThenTheApplications) {
  RoutingFrame* frame = loadMainFrame();
  struct Case {
    UINT id;
    Journal expected;
  } cases[] = {
      {ID_ABOUT, {"frame about"}},  // the frame's own entry hides the application's
      {ID_SMALL, {"frame small"}},  // the derived map before its base's
      {ID_BLOWN, {"base blown"}},   // the base frame's map before the application's
      {ID_FILE_OPEN, {}},           // handled nowhere: nothing happens
  };
  for (const Case& c : cases) {
    journal.clear();
    gui_.window(frame->m_hWnd).chooseCommand(c.id);
    // Choosing a command only queues it; the handlers run while the queue is drained, so the
    // journal is complete only afterwards.
    drainMessages();
    EXPECT_EQ(journal, c.expected) << "command " << c.id;
  }
  gui_.window(frame->m_hWnd).chooseCommand(ID_HELP);
  drainMessages();
  ASSERT_EQ(gui_.messageBoxes().size(), 1u) << "ID_HELP reaches CWinApp::OnHelp through the application's map";
  EXPECT_EQ(gui_.messageBoxes()[0].caption, "routing");
  // The box must belong to the main window, compared here as the driver's window rather than the
  // HWND.
  EXPECT_EQ(gui_.messageBoxes()[0].owner, platform::gui::driverWindowOf(frame->m_hWnd));
  EXPECT_FALSE(gui_.messageBoxes()[0].text.empty());
}

TEST_F(Commands, AcceleratorsOfTheFramesResourceChooseTheirCommandsAsTheMenuDoes) {
  RoutingFrame* frame = loadMainFrame();
  auto& window = gui_.window(frame->m_hWnd);
  // Comparing addresses shows that the window got the resource's own table and not merely an equal
  // one.
  EXPECT_EQ(window.accelerators(), &testResources().accelerators[0]) << "loaded with the menu and icon";
  const struct {
    BYTE modifiers;
    WORD key;
    Journal expected;
  } cases[] = {
      {FCONTROL | FSHIFT, 'B', {"base blown"}},
      {FCONTROL, 'B', {}},  // Ctrl+B is not Ctrl+Shift+B
      {FCONTROL, 'O', {}},  // ID_FILE_OPEN, which nothing here handles
  };
  for (const auto& c : cases) {
    journal.clear();
    window.pressKey(c.modifiers, c.key);
    drainMessages();
    EXPECT_EQ(journal, c.expected) << "key " << char(c.key) << " with modifiers " << int(c.modifiers);
  }
}

TEST_F(Commands, FilesDroppedOnAWindowThatTakesThemReachOnDropFilesAndAreGivenBack) {
  RoutingFrame* frame = loadMainFrame();
  auto& window = gui_.window(frame->m_hWnd);
  window.dropFiles({"/films/a.avi"});
  drainMessages();
  // The count of refused drops only grows during the test: 1 here, 2 after the empty drop and 3
  // once dropping is turned off again.
  EXPECT_EQ(journal, Journal{}) << "refused until the window takes drops";
  EXPECT_EQ(window.refusedDrops(), 1);

  frame->DragAcceptFiles();
  EXPECT_TRUE(window.acceptsDrops());
  const struct {
    std::vector<std::string> files;
    std::vector<std::string> read;
  } cases[] = {
      {{"/films/a.avi"}, {"/films/a.avi"}},
      // The last of several into a buffer two short: cut, and terminated.
      {{"/films/a.avi", "/films/Ätna – Abend.avi"}, {"/films/a.avi", "/films/Ätna – Abend.a"}},
  };
  for (const auto& c : cases) {
    journal.clear();
    window.dropFiles(c.files);
    drainMessages();
    EXPECT_EQ(journal, Journal{"dropped"});
    EXPECT_EQ(frame->dropped, c.read);
    // Holds for both rounds by different routes: the handler finishes the drop of one file itself,
    // and the framework finishes the drop of two.
    EXPECT_EQ(DragQueryFile(frame->lastDrop, 0xFFFFFFFF, NULL, 0), 0u) << "given back once handled";
  }
  // The window still accepts drops at this point, so the refusal is due to the empty list alone.
  window.dropFiles({});
  drainMessages();
  EXPECT_EQ(window.refusedDrops(), 2) << "a drop of no files";

  frame->DragAcceptFiles(FALSE);
  window.dropFiles({"/films/a.avi"});
  drainMessages();
  EXPECT_EQ(window.refusedDrops(), 3) << "refused again";
}

TEST_F(Commands, RuntimeClassesCreateObjectsAndKnowTheirBases) {
  CRuntimeClass* runtime = RUNTIME_CLASS(RoutingFrame);
  EXPECT_STREQ(runtime->m_lpszClassName, "RoutingFrame");
  EXPECT_EQ(runtime->m_nObjectSize, int(sizeof(RoutingFrame)));
  // The base link must be the direct parent, BaseFrame; IsKindOf below then follows these links up
  // to CObject.
  EXPECT_EQ(runtime->m_pBaseClass, RUNTIME_CLASS(BaseFrame));
  CObject* created = runtime->CreateObject();
  ASSERT_NE(created, nullptr);
  EXPECT_NE(dynamic_cast<RoutingFrame*>(created), nullptr) << "a new object of the class itself";
  EXPECT_EQ(created->GetRuntimeClass(), runtime);
  EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
  EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(created->IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_EQ(static_cast<RoutingFrame*>(created)->m_hWnd, nullptr) << "default-constructed: no window yet";
  // A plain delete is right only because this frame never got a window; one with a window goes
  // through DestroyWindow.
  delete created;
  // CreateObject answers null for such a class, so callers have to check the result.
  EXPECT_EQ(RUNTIME_CLASS(CWnd)->CreateObject(), nullptr) << "a class without dynamic creation";
}

TEST_F(Commands, AFrameTakesItsMenuAndIconAndIsShownOnlyWithWsVisible) {
  RoutingFrame* frame = loadMainFrame(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
  auto& shown = gui_.window(frame->m_hWnd);
  EXPECT_TRUE(shown.visible());
  EXPECT_EQ(shown.menu(), &testResources().menus[0]);
  EXPECT_EQ(shown.icon(), &testResources().icons[0]);
  // The second load must fail without harming the window that the first one made.
  EXPECT_FALSE(frame->LoadFrame(IDR_MAINFRAME)) << "a frame has one window";

  // Made with new because DestroyWindow below deletes it; a frame on the stack would not survive
  // that.
  auto* hidden = new RoutingFrame;
  ASSERT_TRUE(hidden->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(gui_.window(hidden->m_hWnd).visible());
  hidden->DestroyWindow();
  EXPECT_EQ(app_.m_pMainWnd, frame) << "another frame's end leaves the main window alone";
  // Only the end of the main window posts the quit, so the program goes on when another frame
  // closes.
  EXPECT_FALSE(platform::gui::messageWaiting()) << "and posts no quit";
}

TEST_F(Commands, DestroyingTheMainFrameClearsTheMainWindowPostsTheQuitThenDeletesTheFrame) {
  RoutingFrame* frame = loadMainFrame();
  // The handle is copied first, as the frame is deleted by the next call and may not be read
  // afterwards.
  HWND window = frame->m_hWnd;
  EXPECT_TRUE(frame->DestroyWindow());
  EXPECT_EQ(journal, (Journal{"DestroyWindow", "frame deleted, window gone"}));
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
  EXPECT_FALSE(platform::gui::isWindow(window));
  ASSERT_TRUE(platform::gui::messageWaiting());
  // The quit is already waiting when DestroyWindow returns, so a message loop would end on it.
  EXPECT_EQ(platform::gui::nextMessage().message, platform::gui::message::quit);
}

TEST_F(Commands, TheCloseButtonAndExitCloseTheMainWindowThroughTheVirtualDestroyWindow) {
  // Each round needs a frame of its own, because the one before it was deleted by closing.
  for (bool closeButton : {true, false}) {
    journal.clear();
    RoutingFrame* frame = loadMainFrame();
    if (closeButton)
      gui_.window(frame->m_hWnd).pressCloseButton();
    else
      gui_.window(frame->m_hWnd).chooseCommand(ID_APP_EXIT);
    drainMessages();
    EXPECT_EQ(journal, (Journal{"DestroyWindow", "frame deleted, window gone"}))
        << (closeButton ? "close button" : "File, Exit");
    EXPECT_EQ(app_.m_pMainWnd, nullptr);
  }
}

TEST_F(Commands, AFrameWhoseWindowCannotBeCreatedFailsAndGoesWithDestroyWindow) {
  for (bool noDisplay : {false, true}) {
    journal.clear();
    // Selecting again gives each round a fresh display, so the refusal set in the first does not
    // carry over to the second.
    auto& gui = platform::gui::headless::select();
    if (noDisplay)
      gui.setDisplayAvailable(false);
    else
      gui.failWindowCreation();
    auto* frame = static_cast<RoutingFrame*>(RUNTIME_CLASS(RoutingFrame)->CreateObject());
    app_.m_pMainWnd = frame;
    EXPECT_FALSE(frame->LoadFrame(IDR_MAINFRAME, WS_VISIBLE)) << (noDisplay ? "no display" : "refused");
    EXPECT_EQ(frame->m_hWnd, nullptr);
    // FALSE says that there was no window, yet the frame is deleted all the same. A caller whose
    // LoadFrame failed can clean up with this call, and must not use the pointer after it.
    EXPECT_FALSE(frame->DestroyWindow()) << "no window to destroy";
    EXPECT_EQ(journal, (Journal{"DestroyWindow", "frame deleted, window gone"}));
    EXPECT_EQ(app_.m_pMainWnd, nullptr);
    EXPECT_FALSE(platform::gui::messageWaiting()) << "no window went: no quit";
  }
}
