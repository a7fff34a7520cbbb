// Windows of the framework: a CWnd and the native window it stands for.
#include <utility>

#include "afx.h"
#include "platform/afx/message_maps.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/windows.h"

// handleMessage hands the queue's number unchanged to OnWndMsg, which looks it up in the message
// map, so both numbers must be the same.
static_assert(WM_DROPFILES == platform::gui::message::dropFiles);

namespace platform::afx {

// The window procedure of a CWnd: what the queue dispatches to its window.
class WindowLink final : public gui::WindowProcedure {
 public:
  explicit WindowLink(CWnd& owner) : owner_(owner) {}

  void handleMessage(const gui::Message& message) override {
    switch (message.message) {
      case gui::message::command:
        owner_.OnCmdMsg(UINT(message.wParam));
        break;
      case gui::message::close:
        // May delete the owner and with it this link, as a CFrameWnd does in PostNcDestroy, so
        // nothing here may touch a member afterwards.
        owner_.OnClose();
        break;
      case gui::message::dropFiles:
        owner_.OnWndMsg(message.message, message.wParam);
        break;
    }
  }

 private:
  // The owner holds this link in link_, so the reference stays valid as long as the link exists.
  CWnd& owner_;
};

}  // namespace platform::afx

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : link_(std::make_unique<platform::afx::WindowLink>(*this)) {}

CWnd::~CWnd() {
  // After DestroyWindow the handle is null, so a window destroyed that way does not post a second
  // quit message from here.
  if (m_hWnd) {
    platform::gui::destroyWindow(std::exchange(m_hWnd, nullptr));
    windowGone(true);
  }
}

BOOL CWnd::CreateTopLevel(const resources::Menu* menu, const resources::Accelerators* accelerators,
                          const resources::Icon* icon, BOOL visible) {
  // One CWnd stands for at most one native window; a second would overwrite the handle of the
  // first.
  if (m_hWnd) return FALSE;
  platform::gui::WindowCreation creation;
  creation.menu = menu;
  creation.accelerators = accelerators;
  creation.icon = icon;
  creation.visible = visible != FALSE;
  // The native window gets a plain pointer to the link, which is why the destructor destroys the
  // window before link_ goes.
  creation.procedure = link_.get();
  m_hWnd = platform::gui::createWindow(creation);
  return m_hWnd != nullptr;
}

void CWnd::windowGone(bool hadWindow) {
  CWinApp* app = AfxGetApp();
  if (!app || app->m_pMainWnd != this) return;
  app->m_pMainWnd = nullptr;
  // Only a main window that really existed ends the message loop; destroying one whose creation
  // failed just clears the application's pointer.
  if (hadWindow) platform::gui::postQuitMessage(0);
}

BOOL CWnd::DestroyWindow() {
  const bool hadWindow = m_hWnd != nullptr;
  // The handle is cleared before the native window goes, so a call that comes back in meanwhile
  // finds no window to destroy twice.
  if (hadWindow) platform::gui::destroyWindow(std::exchange(m_hWnd, nullptr));
  windowGone(hadWindow);
  PostNcDestroy();  // may delete this
  return hadWindow ? TRUE : FALSE;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

void CWnd::DragAcceptFiles(BOOL bAccept) { ::DragAcceptFiles(m_hWnd, bAccept); }

BOOL CWnd::OnWndMsg(UINT message, UINT_PTR wParam) {
  // Looks for id 0, since these messages carry no command id.
  const AFX_MSGMAP_ENTRY* entry = platform::afx::findMessageEntry(GetMessageMap(), message, 0);
  if (!entry || entry->nSig != AfxSig_vD) return FALSE;
  (this->*entry->handler.pfnDrop)(reinterpret_cast<HDROP>(wParam));
  return TRUE;
}

void CWnd::OnClose() { DestroyWindow(); }

void CWnd::DoDataExchange(CDataExchange*) {}
