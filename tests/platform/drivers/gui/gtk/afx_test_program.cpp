// A program on the framework with the application's shape, for the tests
// under Xvfb to drive. It reports on standard output in the words of the
// driver's test program: what the display is, where its window lies
// (read in every idle pass, as the application reads it), and each
// command with its answer. Its test picture lies in a back surface that
// every idle pass presents through the primary surface, as the
// application presents its back surface.
#include <cstdio>
#include <cstring>

#include "afx.h"
#include "ddraw.h"
#include "platform/gui/display.h"
#include "tests/platform/drivers/gui/gtk/test_window_resources.h"

namespace {

void report(const char* format, auto... values) {
  std::printf(format, values...);
  std::printf("\n");
  std::fflush(stdout);
}

// A 0x00RRGGBB colour in a surface's pixel format (16 or 32 bits).
DWORD encode(std::uint32_t xrgb, const DDPIXELFORMAT& format) {
  // The top bits of each channel, as a screen of that depth keeps them.
  const auto channel = [](std::uint32_t value, DWORD mask) {
    return value >> (8 - __builtin_popcount(mask)) << __builtin_ctz(mask);
  };
  return channel(xrgb >> 16 & 0xFF, format.dwRBitMask) | channel(xrgb >> 8 & 0xFF, format.dwGBitMask) |
         channel(xrgb & 0xFF, format.dwBBitMask);
}

template <typename Object>
void ReleaseAndClear(Object*& object) {
  if (object) object->Release();
  object = NULL;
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
    return OpenDisplay();
  }

  BOOL DestroyWindow() override {
    ReleaseAndClear(m_pClipper);
    ReleaseAndClear(m_pBackSurface);
    ReleaseAndClear(m_pPrimarySurface);
    ReleaseAndClear(m_pDirectDraw);
    return CFrameWnd::DestroyWindow();
  }

  // Reports the geometry when it changed, and presents the back surface
  // below the menu bar.
  void Present() {
    RECT outer;
    std::memset(&outer, 0x5A, sizeof outer);
    GetWindowRect(m_hWnd, &outer);
    const int menu = GetSystemMetrics(SM_CYMENU);
    if (std::memcmp(&outer, &m_rcReported, sizeof outer) != 0) {
      m_rcReported = outer;
      report("geometry %d %d %d %d menu %d", outer.left, outer.top, outer.right, outer.bottom, menu);
    }
    RECT target = {outer.left, outer.top + menu, outer.right, outer.bottom + menu};
    m_pPrimarySurface->Blt(&target, m_pBackSurface, NULL, DDBLT_WAIT, NULL);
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
    PaintTestPicture();
    report("blown");
  }
  afx_msg void OnSmall() {
    report("command %u", gtk_test::ID_SMALL);
    report("messagebox %d", MessageBox("Small chosen", NULL, MB_OK));
  }
  afx_msg void OnRefresh() { report("command %u", gtk_test::ID_REFRESH); }
  void OnClose() override {
    report("close requested");
    CFrameWnd::OnClose();
  }

 private:
  BOOL OpenDisplay() {
    if (DirectDrawCreate(NULL, &m_pDirectDraw, NULL) != DD_OK) return FALSE;
    m_pDirectDraw->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL);
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (m_pDirectDraw->CreateSurface(&desc, &m_pPrimarySurface, NULL) != DD_OK) return FALSE;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 512;
    desc.dwHeight = 384;
    if (m_pDirectDraw->CreateSurface(&desc, &m_pBackSurface, NULL) != DD_OK ||
        m_pDirectDraw->CreateClipper(0, &m_pClipper, NULL) != DD_OK ||
        m_pClipper->SetHWnd(0, m_hWnd) != DD_OK || m_pPrimarySurface->SetClipper(m_pClipper) != DD_OK)
      return FALSE;
    PaintTestPicture();
    return TRUE;
  }

  void PaintTestPicture() {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (m_pBackSurface->Lock(NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK) return;
    const DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
      BYTE* row = static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch;
      for (DWORD x = 0; x < desc.dwWidth; ++x) {
        const DWORD pixel = encode(gtk_test::blockColour(int(x), int(y), m_bBlown), desc.ddpfPixelFormat);
        std::memcpy(row + x * bytes, &pixel, bytes);
      }
    }
    m_pBackSurface->Unlock(NULL);
  }

  RECT m_rcReported{-1, -1, -1, -1};
  BOOL m_bBlown = FALSE;
  LPDIRECTDRAW m_pDirectDraw = NULL;
  LPDIRECTDRAWSURFACE m_pPrimarySurface = NULL;
  LPDIRECTDRAWSURFACE m_pBackSurface = NULL;
  LPDIRECTDRAWCLIPPER m_pClipper = NULL;
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(gtk_test::ID_ABOUT, OnAbout)
ON_COMMAND(gtk_test::ID_BLOWN, OnBlown)
ON_COMMAND(gtk_test::ID_SMALL, OnSmall)
ON_COMMAND(gtk_test::ID_REFRESH, OnRefresh)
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
    if (auto* frame = static_cast<CTestFrame*>(m_pMainWnd)) frame->Present();
    Sleep(20);
    return TRUE;
  }
};

CTestApp theApp;

const resources::Table& resources::programResources() {
  static const Table table{{gtk_test::testMenu()},
                           {gtk_test::testAboutBox()},
                           {gtk_test::testIcon()},
                           {},
                           {gtk_test::testAccelerators()}};
  return table;
}
