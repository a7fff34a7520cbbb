// The application object: creates the main window, paces presentation from
// idle time, and catches a failure that escapes the message loop.
#pragma once

#include "afx.h"

class CDDApp : public CWinApp {
 public:
  CDDApp();

  BOOL InitInstance() override;
  int Run() override;
  BOOL OnIdle(LONG lCount) override;
  int ExitInstance() override;

 protected:
  // The clock reading at the start of the last idle pass (before its
  // sleep), or of InitInstance before the first pass.
  DWORD m_dwLastIdle = 0;

  DECLARE_MESSAGE_MAP()
};
