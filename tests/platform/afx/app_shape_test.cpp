// The shape of the application that stands on the framework, as it calls
// it: a frame that replaces LoadFrame's style and places its window, an
// About box, the Open dialog, a Run that catches what escapes the loop.
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "framework_fixture.h"
#include "platform/afx/entry.h"
#include "platform/gui/display.h"

using namespace afx_test;

namespace {

class ShapeAbout : public CDialog {
 public:
  explicit ShapeAbout(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}
};

class ShapeFrame : public CFrameWnd {
  DECLARE_DYNCREATE(ShapeFrame)

 public:
  // The metrics are read once, at construction, so the height of the menu bar has to be set before
  // the frame is created.
  ShapeFrame()
      : m_nBorderX(GetSystemMetrics(SM_CXFRAME)),
        m_nBorderY(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYFRAME)) {}

  BOOL DestroyWindow() override {
    note("DestroyWindow");
    return CFrameWnd::DestroyWindow();
  }
  // The style passed in is ignored and a fixed one goes to the base class. On failure the frame
  // only reports; destroying the window is left to the caller.
  BOOL LoadFrame(UINT nIDResource, DWORD, CWnd* pParentWnd, CCreateContext* pContext) override {
    if (!CFrameWnd::LoadFrame(nIDResource, 0x90C80000, pParentWnd, pContext)) {
      MessageBox("CWnd::Create fehlgeschlagen", NULL, MB_OK);
      return FALSE;
    }
    SetWindowPos(m_hWnd, NULL, 0, 0, 512, 384, 0x44);
    return TRUE;
  }
  // Where the picture goes: the outer rectangle shifted by the borders.
  RECT pictureRect() {
    // Both corners move by the same amounts, so the rectangle keeps the window's full 512 x 384
    // size and reaches past the bottom edge by the border.
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    return {rc.left + m_nBorderX, rc.top + m_nBorderY, rc.right + m_nBorderX, rc.bottom + m_nBorderY};
  }

 protected:
  afx_msg void OnAbout() {
    ShapeAbout about(this);
    about.DoModal();
  }
  afx_msg void OnFileOpen() {
    CFileDialog open(TRUE, "*.avi", NULL, 0x1800, "Video - Files (*.avi)|*.avi", this);
    // A cancelled dialog ends here, with no journal entry and no exception.
    if (open.DoModal() != IDOK) return;
    CString path = open.GetPathName();
    note(std::string("open ") + path.GetBuffer(10));
    // Nothing in the handler catches this. It passes through the message dispatch and
    // CWinApp::Run() up to the handler in ShapeApp::Run().
    throw std::runtime_error("AVI-File not found");  // as if no player handled it
  }
  int m_nBorderX;
  int m_nBorderY;
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(ShapeFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(ShapeFrame, CFrameWnd)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

class ShapeApp : public CWinApp {
 public:
  // Without a name of its own the application falls back on the program's short name, which the
  // tests expect as the caption of boxes that set none.
  ShapeApp() : CWinApp(NULL) {}
  std::function<void(ShapeFrame&)> firstPass;

  BOOL InitInstance() override {
    CObject* created = RUNTIME_CLASS(ShapeFrame)->CreateObject();
    // Set before LoadFrame(), so that the frame can still be found and destroyed when its window
    // can't be created.
    m_pMainWnd = static_cast<ShapeFrame*>(created);
    return static_cast<ShapeFrame*>(created)->LoadFrame(IDR_MAINFRAME, 0x00CF8000, NULL, NULL);
  }
  int Run() override {
    try {
      return CWinApp::Run();
    } catch (std::exception& e) {
      // The window goes before the box appears, which is why the box has no owner.
      if (m_pMainWnd) m_pMainWnd->DestroyWindow();
      ::MessageBox(NULL, e.what(), "Unhandled Exception", MB_OK);
      return -1;
    }
  }
  BOOL OnIdle(LONG) override {
    // The callback is taken out before it is called, so it runs once even if a nested loop reaches
    // OnIdle() again.
    if (firstPass) std::exchange(firstPass, nullptr)(*static_cast<ShapeFrame*>(m_pMainWnd));
    return TRUE;
  }
  int ExitInstance() override {
    note("ExitInstance");
    // After a failed start the window has already been destroyed and the pointer is null, so the
    // check avoids a second DestroyWindow().
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();
    m_pMainWnd = NULL;
    return CWinApp::ExitInstance();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ShapeApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

using AppShape = Framework;

}  // namespace

TEST_F(AppShape, RunsFromStartToTheUnhandledExceptionBox) {
  // Has to come before the frame is constructed, which reads this height into its border. The
  // window stands at 0, 0, so the picture's top must come out as 25.
  gui_.setMenuBarHeight(25);
  const auto clip = std::filesystem::path(testing::TempDir()) / "shape_clip.avi";
  // The content doesn't matter: OnFileOpen() notes the path and throws without reading the file.
  std::ofstream(clip) << "RIFF";
  // Both answers are given in advance, because the dialogs open inside the loop, where the test
  // can't step in.
  gui_.answerDialog(IDOK);
  gui_.answerFileDialog(clip.string());

  ShapeApp app;
  app.firstPass = [&](ShapeFrame& frame) {
    auto& window = gui_.window(frame.m_hWnd);
    EXPECT_TRUE(window.visible());
    const RECT picture = frame.pictureRect();
    const RECT area = platform::gui::drawingAreaOf(frame.m_hWnd)->screenRect();
    EXPECT_EQ(picture.left, area.left);
    EXPECT_EQ(picture.top, area.top) << "the picture's top-left pixel is the drawing area's";
    EXPECT_EQ(area.top, 25);
    EXPECT_EQ(picture.right - picture.left, 512);
    // The three commands are queued here and handled in this order after the callback returns.
    // Open must come last, as its exception ends the loop.
    window.chooseCommand(ID_HELP);
    window.chooseCommand(ID_ABOUT);
    window.chooseCommand(ID_FILE_OPEN);
  };
  EXPECT_EQ(platform::afx::runApplication(testResources()), -1);
  std::filesystem::remove(clip);

  // A single "DestroyWindow" shows that the window was torn down once.
  EXPECT_EQ(journal, (std::vector<std::string>{"open " + clip.string(), "DestroyWindow"}))
      << "Run tore the window down; ExitInstance does not run after an exception";
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(gui_.dialogs().size(), 1u);
  ASSERT_EQ(gui_.messageBoxes().size(), 2u);
  EXPECT_EQ(gui_.messageBoxes()[0].caption, program_invocation_short_name) << "the help box";
  EXPECT_EQ(gui_.messageBoxes()[1].text, "AVI-File not found");
  EXPECT_EQ(gui_.messageBoxes()[1].caption, "Unhandled Exception");
  EXPECT_EQ(gui_.messageBoxes()[1].owner, nullptr);
}

TEST_F(AppShape, AWindowThatCannotBeCreatedSaysSoAndTheProgramEnds) {
  gui_.failWindowCreation();
  ShapeApp app;
  EXPECT_NE(platform::afx::runApplication(testResources()), 0);
  ASSERT_EQ(gui_.messageBoxes().size(), 1u);
  EXPECT_EQ(gui_.messageBoxes()[0].text, "CWnd::Create fehlgeschlagen");
  EXPECT_EQ(gui_.messageBoxes()[0].caption, program_invocation_short_name);
  // The window is destroyed before ExitInstance() runs, and the missing second "DestroyWindow"
  // shows that ExitInstance() found no window left.
  EXPECT_EQ(journal, (std::vector<std::string>{"DestroyWindow", "ExitInstance"}));
}
