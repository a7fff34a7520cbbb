// The main window: owns the display and sound devices and the current
// player, presents the picture in every idle pass, and carries the menu's
// commands and the files dropped on it.
#pragma once

#include "afx.h"
#include "ddraw.h"
#include "dsound.h"

class CAviPlayer;

class CDDFramw : public CFrameWnd {
  DECLARE_DYNCREATE(CDDFramw)

 public:
  CDDFramw();

  // Tears down the player, the devices and the window, in this order.
  BOOL DestroyWindow() override;
  // Creates the window, then the sound and the display devices; TRUE when
  // all are ready. The style asked for is replaced by the frame's own.
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = NULL, CCreateContext* pContext = NULL) override;

  // One presentation: the back surface to the window, then the player's
  // latest picture into the back surface, for the next pass to show.
  void Present();

  // Set-up steps of LoadFrame; they fail by throwing std::exception.
  void InitDirectSound();
  void InitDirectDraw();
  // Teardown steps; a second call does nothing.
  void ReleaseDirectDraw();
  void ReleaseDirectSound();

  // Replaces the current player with one for this file, preferring the one
  // with sound; a file that neither plays is reported in a box. What File,
  // Open does with the chosen path, and the command line and a drop with
  // theirs.
  void OpenAviFile(LPCTSTR pszPath);

  BOOL m_bBlown;      // nonzero: the picture stretched over the back surface
  int m_nBorderX;     // from the outer left edge to where the back surface shows
  int m_nBorderY;     // from the outer top edge to the same place
  CAviPlayer* m_pPlayer;
  LPDIRECTDRAWCLIPPER m_pClipper;
  LPDIRECTDRAWSURFACE m_pBackSurface;
  LPDIRECTDRAWSURFACE m_pPrimarySurface;
  LPDIRECTSOUND m_pDirectSound;
  LPDIRECTDRAW m_pDirectDraw;
  // Where the Open dialog starts: the folder of the last file opened;
  // empty before that, for the working folder.
  CString m_strOpenFolder;

 protected:
  // The menu's commands.
  afx_msg void OnAbout();
  afx_msg void OnFileOpen();
  afx_msg void OnBlown();
  afx_msg void OnSmall();
  // Opens the first of the files dropped on the window.
  afx_msg void OnDropFiles(HDROP hDropInfo);

  DECLARE_MESSAGE_MAP()

 private:
  void StopAndDeletePlayer();
};
