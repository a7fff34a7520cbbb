/*
 * Shows an Open dialog through the GUI driver. The constructor keeps its own copies of the
 * extension, name and filter, and DoModal packs them with the flags into a FileDialogSpec. The
 * chosen path then replaces the initial name in path_, which GetPathName and GetFileName read.
 */
#include <filesystem>
#include <optional>

#include "afx.h"
#include "platform/afx/file_filters.h"
#include "platform/gui/display.h"
#include "platform/gui/gui_driver.h"
#include "platform/gui/windows.h"

namespace {

// "*.avi", ".avi" and "avi" all mean the extension "avi".
std::string bareExtension(LPCTSTR extension) {
  // A string_view must not be built from a null pointer, so no extension becomes an empty one.
  std::string_view text = extension ? extension : "";
  while (!text.empty() && (text.front() == '*' || text.front() == '.')) text.remove_prefix(1);
  return std::string(text);
}

}  // namespace

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd),
      m_ofn{dwFlags, NULL},
      open_(bOpenFileDialog),
      defaultExtension_(bareExtension(lpszDefExt)),
      path_(lpszFileName ? lpszFileName : ""),
      filter_(lpszFilter ? lpszFilter : "") {}

INT_PTR CFileDialog::DoModal() {
  using namespace platform::gui;
  // Without a display, or when not made for opening, the dialog gives -1, which differs from a
  // cancel.
  if (!open_ || !openDisplay()) return -1;
  FileDialogSpec spec;
  spec.title = "Open";
  spec.filters = platform::afx::parseFileFilters(filter_);
  spec.defaultExtension = defaultExtension_;
  spec.initialName = path_;
  spec.initialFolder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
  spec.fileMustExist = (m_ofn.Flags & OFN_FILEMUSTEXIST) != 0;
  // A file that must exist needs an existing path, so either flag sets this.
  spec.pathMustExist = (m_ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
  const std::optional<std::string> chosen = currentDriver().chooseFile(driverWindowOf(ownerWindow()), spec);
  // path_ still holds the initial name after a cancel, so callers must go by the result.
  if (!chosen) return IDCANCEL;
  path_ = *chosen;
  return IDOK;
}

CString CFileDialog::GetPathName() const { return CString(path_); }

CString CFileDialog::GetFileName() const { return CString(std::filesystem::path(path_).filename().string()); }
