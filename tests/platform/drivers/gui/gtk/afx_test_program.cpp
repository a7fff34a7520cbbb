// A program on the framework with the application's shape, for the tests
// under Xvfb to drive. It reports on standard output in the words of the
// driver's test program: what the display is, where its window lies
// (read in every idle pass, as the application reads it), and each
// command with its answer.
#include <cstdio>
#include <cstring>

#include "afx.h"
#include "platform/gui/display.h"
#include "tests/platform/drivers/gui/gtk/test_window_resources.h"

namespace {

void report(const char* format, auto... values) {
  std::printf(format, values...);
  std::printf("\n");
  std::fflush(stdout);
}

void paintTestPicture(HWND window, bool blown) {
  platform::gui::DrawingArea* area = platform::gui::drawingAreaOf(window);
  if (!area) return;
  platform::gui::WindowPixels& pixels = area->pixels();
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      pixels.xrgb[static_cast<std::size_t>(y) * pixels.width + x] = gtk_test::blockColour(x, y, blown);
    }
  }
  area->invalidate();
}

}  // namespace

class CTestFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CTestFrame)

 public:
  BOOL LoadFrame(UINT nIDResource, DWORD, CWnd* pParentWnd, CCreateContext* pContext) override {
    if (!CFrameWnd::LoadFrame(nIDResource, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                              pParentWnd, pContext)) {
      return FALSE;
    }
    SetWindowPos(m_hWnd, NULL, 0, 0, 512, 384, SWP_SHOWWINDOW | SWP_NOZORDER);
    return TRUE;
  }

  // Reports the geometry when it changed, and repaints when the drawing
  // area's pixels changed size.
  void CheckGeometry() {
    RECT outer;
    std::memset(&outer, 0x5A, sizeof outer);
    GetWindowRect(m_hWnd, &outer);
    const int menu = GetSystemMetrics(SM_CYMENU);
    if (std::memcmp(&outer, &m_rcReported, sizeof outer) != 0) {
      m_rcReported = outer;
      report("geometry %d %d %d %d menu %d", outer.left, outer.top, outer.right, outer.bottom, menu);
    }
    if (platform::gui::DrawingArea* area = platform::gui::drawingAreaOf(m_hWnd)) {
      const auto& pixels = area->pixels();
      if (pixels.width != m_nPaintedWidth || pixels.height != m_nPaintedHeight) {
        m_nPaintedWidth = pixels.width;
        m_nPaintedHeight = pixels.height;
        paintTestPicture(m_hWnd, m_bBlown);
      }
    }
  }

  afx_msg void OnFileOpen() {
    report("command %u", ID_FILE_OPEN);
    CFileDialog dialog(TRUE, "*.avi", NULL, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                       "Video - Files (*.avi)|*.avi", this);
    if (dialog.DoModal() == IDOK) {
      CString path = dialog.GetPathName();
      report("open %s", path.GetBuffer(10));
    } else {
      report("open cancelled");
    }
  }
  afx_msg void OnAbout() {
    report("command %u", gtk_test::ID_ABOUT);
    CDialog about(130, this);
    report("dialog %d", static_cast<int>(about.DoModal()));
  }
  afx_msg void OnBlown() {
    report("command %u", gtk_test::ID_BLOWN);
    m_bBlown = TRUE;
    paintTestPicture(m_hWnd, true);
    report("blown");
  }
  afx_msg void OnSmall() {
    report("command %u", gtk_test::ID_SMALL);
    report("messagebox %d", MessageBox("Small chosen", NULL, MB_OK));
  }
  void OnClose() override {
    report("close requested");
    CFrameWnd::OnClose();
  }

 private:
  RECT m_rcReported{-1, -1, -1, -1};
  int m_nPaintedWidth = -1;
  int m_nPaintedHeight = -1;
  BOOL m_bBlown = FALSE;
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(gtk_test::ID_ABOUT, OnAbout)
ON_COMMAND(gtk_test::ID_BLOWN, OnBlown)
ON_COMMAND(gtk_test::ID_SMALL, OnSmall)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (!platform::gui::openDisplay()) return FALSE;
    const platform::gui::PixelFormat format = platform::gui::displayFormat();
    report("format %u %x %x %x", format.bitsPerPixel, format.redMask, format.greenMask,
           format.blueMask);
    report("screen %d %d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    report("menubar %d", GetSystemMetrics(SM_CYMENU));
    auto* frame = static_cast<CTestFrame*>(RUNTIME_CLASS(CTestFrame)->CreateObject());
    m_pMainWnd = frame;
    return frame->LoadFrame(129, WS_OVERLAPPEDWINDOW, NULL, NULL);
  }

  // Paced passes for as long as the program runs, as the application's.
  BOOL OnIdle(LONG) override {
    if (auto* frame = static_cast<CTestFrame*>(m_pMainWnd)) frame->CheckGeometry();
    Sleep(20);
    return TRUE;
  }
};

CTestApp theApp;

const resources::Table& resources::programResources() {
  static const Table table{{gtk_test::testMenu()}, {gtk_test::testAboutBox()}, {gtk_test::testIcon()}, {}};
  return table;
}
