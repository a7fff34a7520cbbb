#include "DDApp.h"

#include <exception>

#include "DDFramw.h"
#include "resource.h"

namespace {

// Two presentations per 42 ms while the queue stays empty (see OnIdle).
constexpr DWORD kIdlePace = 42;

}  // namespace

BEGIN_MESSAGE_MAP(CDDApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CDDApp::CDDApp() : CWinApp(NULL) {}

// A file named on the command line, or dropped on the window later, opens
// as one chosen in the Open dialog does, once the window is up.
BOOL CDDApp::InitInstance() {
  m_dwLastIdle = timeGetTime();
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  auto* frame = static_cast<CDDFramw*>(RUNTIME_CLASS(CDDFramw)->CreateObject());
  m_pMainWnd = frame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, NULL, NULL)) return FALSE;
  frame->DragAcceptFiles();
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) frame->OpenAviFile(cmdInfo.m_strFileName);
  return TRUE;
}

int CDDApp::Run() {
  try {
    return CWinApp::Run();
  } catch (const std::exception& failure) {
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();
    ::MessageBox(NULL, failure.what(), "Unhandled Exception", MB_OK);
    return -1;
  }
}

// Sleeps until kIdlePace ms after the previous pass's reading, which was
// taken before that pass slept; so a pass that follows a sleeping one
// presents at once. The difference is taken modulo 2^32, so the clock's
// wrap changes nothing.
BOOL CDDApp::OnIdle(LONG /*lCount*/) {
  const DWORD now = timeGetTime();
  const auto wait = static_cast<LONG>(m_dwLastIdle - now + kIdlePace);
  if (wait > 0) Sleep(DWORD(wait));
  static_cast<CDDFramw*>(m_pMainWnd)->Present();
  m_dwLastIdle = now;
  return TRUE;
}

int CDDApp::ExitInstance() {
  if (m_pMainWnd) m_pMainWnd->DestroyWindow();
  m_pMainWnd = NULL;
  return CWinApp::ExitInstance();
}
