/*
 * A top-level frame whose menu, accelerators and icon share one resource id, and whose unhandled
 * commands go on to the application object.
 */
#include "afx.h"
#include "platform/afx/resources.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd*, CCreateContext*) {
  // No title string is looked up: FWS_ADDTOTITLE adds nothing.
  using namespace platform::afx;
  return CreateTopLevel(findMenu(nIDResource), findAccelerators(nIDResource), findIcon(nIDResource),
                        (dwDefaultStyle & WS_VISIBLE) != 0);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID) {
  if (CWnd::OnCmdMsg(nID)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(nID) : FALSE;
}

// The frame must come from new, and nobody may touch it after DestroyWindow, which ends here.
void CFrameWnd::PostNcDestroy() { delete this; }
