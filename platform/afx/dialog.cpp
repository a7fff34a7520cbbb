/*
 * Runs a modal dialog from its template: DoModal looks the template up, lets DoDataExchange load
 * the data, hands over to the driver and has the data saved only on IDOK.
 */
#include "afx.h"
#include "platform/afx/resources.h"
#include "platform/gui/display.h"
#include "platform/gui/gui_driver.h"
#include "platform/gui/windows.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Without a parent the main window is the owner; without either the result is null.
HWND CDialog::ownerWindow() const {
  const CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  return owner ? owner->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal() {
  using namespace platform::gui;
  const resources::Dialog* dialog = platform::afx::findDialog(m_nIDHelp);
  // Fails before any data exchange takes place.
  if (!dialog || !openDisplay()) return -1;
  CDataExchange load{FALSE, this};
  DoDataExchange(&load);
  const int result = currentDriver().runDialog(driverWindowOf(ownerWindow()), *dialog);
  if (result == IDOK) {
    CDataExchange save{TRUE, this};
    DoDataExchange(&save);
  }
  return result;
}
