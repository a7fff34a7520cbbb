// The About box: a modal dialog on its template, closed by OK or Escape.
#pragma once

#include "afx.h"

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* pParent);

 protected:
  DECLARE_MESSAGE_MAP()
};
