// The application object and its message loop.
#include <stdexcept>

#include "afx.h"
#include "platform/afx/command_line.h"
#include "platform/gui/application_name.h"
#include "platform/gui/message_queue.h"

static_assert(WM_COMMAND == platform::gui::message::command);

namespace {

CWinApp* theApplication = nullptr;

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : name_(lpszAppName ? lpszAppName : platform::gui::programName()) {
  // Thrown before theApplication is set; a destructor does not run for an object whose constructor
  // threw, so the first application stays registered.
  if (theApplication) throw std::logic_error("a second application object");
  theApplication = this;
  // Points into name_, so name_ must not change while it is in use.
  m_pszAppName = name_.c_str();
  platform::gui::setApplicationName(name_);
}

CWinApp::~CWinApp() {
  theApplication = nullptr;
  platform::gui::setApplicationName("");
}

CWinApp* AfxGetApp() { return theApplication; }

CWnd* AfxGetMainWnd() { return theApplication ? theApplication->m_pMainWnd : nullptr; }

BOOL CWinApp::InitInstance() { return TRUE; }

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

int CWinApp::ExitInstance() { return exitCode_; }

int CWinApp::Run() {
  using namespace platform::gui;
  // Starts true, so OnIdle runs before the first message if none is waiting.
  bool idle = true;
  LONG count = 0;
  for (;;) {
    // Idle passes only while nothing waits; the loop blocks in the driver
    // once OnIdle asks for no more.
    while (idle && !messageWaiting())
      if (!OnIdle(count++)) idle = false;
    // nextMessage waits when the queue is empty; otherwise the whole queue is handled before the
    // next idle pass.
    do {
      const Message next = nextMessage();
      if (next.message == message::quit) {
        // Stored first, because the base ExitInstance returns it; messages behind the quit are not
        // handled.
        exitCode_ = int(next.wParam);
        return ExitInstance();
      }
      dispatchMessage(next);
      // Any message allows idle passes again, with their count from 0.
      idle = true;
      count = 0;
    } while (messageWaiting());
  }
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->OnClose();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  const platform::afx::CommandLine& line = platform::afx::commandLineInUse();
  // Without a file, rCmdInfo keeps what the caller put in it.
  if (!line.file) return;
  rCmdInfo.m_nShellCommand = CCommandLineInfo::FileOpen;
  rCmdInfo.m_strFileName = CString(*line.file);
}

void CWinApp::OnHelp() {
  const std::string text = name_ + " has no help file. Choose a command from the menu bar.";
  if (m_pMainWnd)
    m_pMainWnd->MessageBox(text.c_str());
  else
    ::MessageBox(nullptr, text.c_str(), nullptr, MB_OK);
}
