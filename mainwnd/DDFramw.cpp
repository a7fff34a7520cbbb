#include "DDFramw.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "AboutDlg.h"
#include "AviPlayer.h"
#include "PlayerChoice.h"
#include "format_dd_error.h"
#include "resource.h"

namespace {

// A pop-up with caption and system menu: no sizing border, no title text.
constexpr DWORD kFrameStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
static_assert(kFrameStyle == 0x90C80000u);

constexpr int kWidth = 512;
constexpr int kHeight = 384;

// The report names this file and the line of each checked step.
constexpr const char* kSourceFile = "DDFramw";

// The Open dialog: existing files in existing folders only.
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
static_assert(kOpenFlags == 0x1800u);
constexpr const char* kOpenFilter = "Video - Files (*.avi)|*.avi";

void ThrowOnFailure(HRESULT result, int line) {
  if (result != DD_OK) throw std::runtime_error(FormatDDError(result, kSourceFile, line));
}

}  // namespace

IMPLEMENT_DYNCREATE(CDDFramw, CFrameWnd)

BEGIN_MESSAGE_MAP(CDDFramw, CFrameWnd)
  ON_COMMAND(ID_ABOUT, OnAbout)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
  ON_COMMAND(ID_BLOWN, OnBlown)
  ON_COMMAND(ID_SMALL, OnSmall)
  ON_WM_DROPFILES()
END_MESSAGE_MAP()

CDDFramw::CDDFramw()
    : m_bBlown(0),
      m_nBorderX(GetSystemMetrics(SM_CXFRAME)),
      m_nBorderY(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) +
                 GetSystemMetrics(SM_CYFRAME)),
      m_pPlayer(NULL),
      m_pClipper(NULL),
      m_pBackSurface(NULL),
      m_pPrimarySurface(NULL),
      m_pDirectSound(NULL),
      m_pDirectDraw(NULL) {}

BOOL CDDFramw::LoadFrame(UINT nIDResource, DWORD /*dwDefaultStyle*/, CWnd* pParentWnd,
                         CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, kFrameStyle, pParentWnd, pContext)) {
    MessageBox("CWnd::Create fehlgeschlagen", NULL, MB_OK);
    return FALSE;
  }
  try {
    InitDirectSound();
    InitDirectDraw();
    return TRUE;
  } catch (const std::exception& failure) {
    ReleaseDirectDraw();
    ReleaseDirectSound();
    MessageBox(failure.what(), NULL, MB_OK);
    return FALSE;
  }
}

void CDDFramw::InitDirectSound() {
  if (DirectSoundCreate(NULL, &m_pDirectSound, NULL) != DS_OK) {
    throw std::runtime_error("Direct Sound creation failed");
  }
  if (m_pDirectSound->SetCooperativeLevel(m_hWnd, DSSCL_NORMAL) != DS_OK) {
    throw std::runtime_error("Unable to set Cooperative Level");
  }
}

void CDDFramw::InitDirectDraw() {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;

  ThrowOnFailure(DirectDrawCreate(NULL, &m_pDirectDraw, NULL), 139);
  SetWindowPos(m_hWnd, NULL, 0, 0, kWidth, kHeight, SWP_SHOWWINDOW | SWP_NOZORDER);
  ThrowOnFailure(m_pDirectDraw->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL), 145);

  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ThrowOnFailure(m_pDirectDraw->CreateSurface(&desc, &m_pPrimarySurface, NULL), 157);

  // No pixel format asked for: the back surface takes the display's.
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  desc.dwHeight = kHeight;
  desc.dwWidth = kWidth;
  ThrowOnFailure(m_pDirectDraw->CreateSurface(&desc, &m_pBackSurface, NULL), 165);

  ThrowOnFailure(m_pDirectDraw->CreateClipper(0, &m_pClipper, NULL), 171);
  ThrowOnFailure(m_pClipper->SetHWnd(0, m_hWnd), 174);
  ThrowOnFailure(m_pPrimarySurface->SetClipper(m_pClipper), 177);
}

void CDDFramw::ReleaseDirectDraw() {
  if (m_pDirectDraw == NULL) return;
  if (m_pClipper != NULL) {
    m_pClipper->Release();
    m_pClipper = NULL;
  }
  if (m_pBackSurface != NULL) {
    m_pBackSurface->Release();
    m_pBackSurface = NULL;
  }
  if (m_pPrimarySurface != NULL) {
    m_pPrimarySurface->Release();
    m_pPrimarySurface = NULL;
  }
  m_pDirectDraw->Release();
  m_pDirectDraw = NULL;
}

// Stop leaves no tick running, so the player can go at once.
void CDDFramw::StopAndDeletePlayer() {
  if (m_pPlayer == NULL) return;
  m_pPlayer->Stop();
  delete m_pPlayer;
  m_pPlayer = NULL;
}

void CDDFramw::ReleaseDirectSound() {
  if (m_pDirectSound == NULL) return;
  m_pDirectSound->Release();
  m_pDirectSound = NULL;
}

// The player goes first, while the objects it made its surface and its
// sound buffer from still exist.
BOOL CDDFramw::DestroyWindow() {
  StopAndDeletePlayer();
  ReleaseDirectDraw();
  ReleaseDirectSound();
  return CFrameWnd::DestroyWindow();
}

// The screen shows the back surface as the player drew it one pass before;
// the blit to the screen never waits for decoding.
void CDDFramw::Present() {
  RECT target;
  GetWindowRect(m_hWnd, &target);
  target.left += m_nBorderX;
  target.right += m_nBorderX;
  target.top += m_nBorderY;
  target.bottom += m_nBorderY;
  m_pPrimarySurface->Blt(&target, m_pBackSurface, NULL, DDBLT_WAIT, NULL);

  if (m_pPlayer == NULL) return;
  if (m_bBlown) {
    RECT whole = {0, 0, kWidth, kHeight};
    m_pPlayer->BltTo(&whole, m_pBackSurface);
  } else {
    m_pPlayer->BltFastTo(0, 0, m_pBackSurface);
  }
}

void CDDFramw::OnAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CDDFramw::OnFileOpen() {
  CFileDialog dialog(TRUE, "*.avi", NULL, kOpenFlags, kOpenFilter, this);
  if (!m_strOpenFolder.IsEmpty()) dialog.m_ofn.lpstrInitialDir = m_strOpenFolder;
  if (dialog.DoModal() != IDOK) return;
  CString path = dialog.GetPathName();
  OpenAviFile(path.GetBuffer(10));
}

void CDDFramw::OnDropFiles(HDROP hDropInfo) {
  if (DragQueryFile(hDropInfo, 0xFFFFFFFF, NULL, 0) > 0) {
    const UINT length = DragQueryFile(hDropInfo, 0, NULL, 0);
    CString path;
    DragQueryFile(hDropInfo, 0, path.GetBuffer(int(length)), length + 1);
    path.ReleaseBuffer();
    OpenAviFile(path);
  }
  DragFinish(hDropInfo);
}

// The old player goes before anything about the new file is known, so a
// file that opens in neither player leaves none.
void CDDFramw::OpenAviFile(LPCTSTR pszPath) {
  m_strOpenFolder = std::filesystem::path(pszPath).parent_path().string();
  StopAndDeletePlayer();
  PlayerChoice choice = ChoosePlayer(pszPath, m_pDirectDraw, m_pDirectSound);
  if (choice.pPlayer == nullptr) {
    MessageBox(choice.failures.back().c_str(), NULL, MB_OK);
    return;
  }
  m_pPlayer = choice.pPlayer.release();
  m_pPlayer->Start();
}

void CDDFramw::OnBlown() { m_bBlown = 1; }

void CDDFramw::OnSmall() { m_bBlown = 0; }
