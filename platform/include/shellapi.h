// Files dropped on a window from a file manager: a window that accepts them
// gets WM_DROPFILES (ON_WM_DROPFILES in a message map) with a handle to the
// list of their paths, which it reads with DragQueryFile and gives back
// with DragFinish.
#pragma once

#include "win32.h"

struct HDROP__;
using HDROP = HDROP__*;

constexpr UINT WM_DROPFILES = 0x0233;  // wParam: the HDROP

// Whether the window takes dropped files; it refuses them until asked.
void DragAcceptFiles(HWND window, BOOL accept);

// With iFile 0xFFFFFFFF, how many files were dropped. Otherwise the length of
// file iFile's path without its terminator; with a buffer of cch characters,
// the path copied in, cut to cch - 1 characters and terminated, and the
// length copied. 0 for a handle given back or never given.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);

// Gives the handle back; the framework gives back one that is not.
void DragFinish(HDROP hDrop);
