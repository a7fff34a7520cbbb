// The application framework: the one application object with its message
// loop and idle passes and its command line, frame windows loaded from
// resources, message maps and command routing, runtime classes and dynamic
// creation, modal dialogs from templates, the Open dialog, and CString.
//
// Message-map entries name their handler as a member of the class whose map
// it is, or of a base class: ON_COMMAND(ID_ABOUT, OnAbout),
// ON_COMMAND(ID_HELP, CWinApp::OnHelp). ON_WM_DROPFILES() routes dropped
// files to the class's OnDropFiles(HDROP).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afxres.h"
#include "shellapi.h"
#include "win32.h"

using INT_PTR = std::intptr_t;
using LPTSTR = char*;

#define afx_msg

constexpr UINT WM_COMMAND = 0x0111;

// Commands the framework knows.
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_HELP = 0xE146;

// Frame window styles.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Open dialog flags.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

namespace platform::afx {
class WindowLink;
}

class CObject;
class CCmdTarget;
class CWnd;
class CWinApp;

// ---- Runtime classes -------------------------------------------------------

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();  // null: no dynamic creation
  CRuntimeClass* m_pBaseClass;

  // A new heap object, default-constructed; null for a class without
  // dynamic creation.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name) \
 public:                            \
  static CRuntimeClass class##class_name; \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                       \
  CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)), 0xFFFF, \
                                                 create, RUNTIME_CLASS(base_class_name)};      \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)             \
  CObject* class_name::CreateObject() { return new class_name; }     \
  AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

// ---- Message maps ------------------------------------------------------------

using AFX_PMSG = void (CCmdTarget::*)();

// How an entry's handler is called, and which member of its handler is set.
enum AfxSig : UINT {
  AfxSig_vv,  // void (): commands, pfn
  AfxSig_vD,  // void (HDROP): dropped files, pfnDrop
};

union AFX_MSGMAP_HANDLER {
  AFX_PMSG pfn;
  void (CWnd::*pfnDrop)(HDROP);
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // 0 ends the entries
  UINT nID;       // the command; 0 for other messages
  UINT nSig;      // an AfxSig
  AFX_MSGMAP_HANDLER handler;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                             \
    using ThisClass [[maybe_unused]] = theClass;                                \
    using TheBaseClass = baseClass;                                             \
    static const AFX_MSGMAP_ENTRY entries[] = {

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, UINT(id), AfxSig_vv, {.pfn = static_cast<AFX_PMSG>(&ThisClass::memberFxn)}},

#define ON_WM_DROPFILES() \
  {WM_DROPFILES, 0, AfxSig_vD, {.pfnDrop = static_cast<void (CWnd::*)(HDROP)>(&ThisClass::OnDropFiles)}},

#define END_MESSAGE_MAP()                                                 \
  {0, 0, 0, {}}                                                           \
  };                                                                      \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                            \
  }

// Receives commands through its message map.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  // Runs the handler of this command in the map of this object's class or
  // of the nearest base class that has one; FALSE when none has.
  virtual BOOL OnCmdMsg(UINT nID);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- Strings -----------------------------------------------------------------

class CString {
 public:
  CString();
  CString(LPCTSTR text);  // null: empty
  CString(const std::string& text);

  int GetLength() const { return length_; }
  BOOL IsEmpty() const { return length_ == 0; }
  operator LPCTSTR() const { return chars_.data(); }

  // Room for at least `nMinBufLength` characters and the terminator, holding
  // the text; valid until the string changes or goes. ReleaseBuffer takes
  // back what was written (up to the first NUL when the length is -1).
  LPTSTR GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);

  CString& operator+=(LPCTSTR text);
  friend bool operator==(const CString& a, LPCTSTR b);

 private:
  void assign(const char* text, std::size_t length);
  std::vector<char> chars_;  // the text and its terminator, and while a buffer is out, more room
  int length_ = 0;
};

// ---- The command line ----------------------------------------------------------

// What the program was asked to do at start; CWinApp::ParseCommandLine
// fills it. The command line is `PROGRAM [FILE]`, FILE to be opened at
// start; the framework itself answers --help and --version, and refuses
// anything else before InitInstance runs.
class CCommandLineInfo : public CObject {
 public:
  enum ShellCommand { FileNew, FileOpen };

  CCommandLineInfo() = default;

  ShellCommand m_nShellCommand = FileNew;  // FileOpen: a file was named
  CString m_strFileName;                   // the file, as it was given
};

// ---- The application -----------------------------------------------------------

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)

 public:
  // The one application object. A null name gives the program's name.
  explicit CWinApp(LPCTSTR lpszAppName = NULL);
  ~CWinApp() override;

  LPCTSTR m_pszAppName;
  CWnd* m_pMainWnd = nullptr;  // cleared when the main window is destroyed

  virtual BOOL InitInstance();
  // The message loop: idle passes while nothing is pending, for as long as
  // OnIdle asks for more; then the messages; ends at the quit with
  // ExitInstance's result.
  virtual int Run();
  // The default has no housekeeping to do and asks for no more passes.
  virtual BOOL OnIdle(LONG lCount);
  // The default gives the exit code that came with the quit.
  virtual int ExitInstance();

  afx_msg void OnAppExit();  // ID_APP_EXIT: closes the main window
  afx_msg void OnHelp();     // a short help message box

  // What the command line asks for.
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);

 private:
  std::string name_;
  int exitCode_ = 0;

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// ---- Windows -------------------------------------------------------------------

class CDataExchange {
 public:
  BOOL m_bSaveAndValidate;  // TRUE: from the controls into the members
  CWnd* m_pDlgWnd;
};

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
};

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd();
  // A window still standing goes with its object.
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Destroys the window; for the main window, clears the application's
  // main-window pointer and posts the quit. Then PostNcDestroy, in which a
  // frame deletes itself (also when its window never came). FALSE when
  // there was no window.
  virtual BOOL DestroyWindow();

  // Modal, with the OK button alone; no caption gives the application's name.
  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = NULL, UINT nType = MB_OK);

  // Whether files dropped on the window reach it (WM_DROPFILES).
  void DragAcceptFiles(BOOL bAccept = TRUE);

  // The close button and ID_APP_EXIT: DestroyWindow.
  afx_msg virtual void OnClose();

 protected:
  // Creates a top-level window with this menu, its accelerators and this
  // icon (any may be null).
  BOOL CreateTopLevel(const resources::Menu* menu, const resources::Accelerators* accelerators,
                      const resources::Icon* icon, BOOL visible);
  // Runs the handler of a window message (not a command) in the map of this
  // object's class or of the nearest base class that has one; FALSE when
  // none has.
  BOOL OnWndMsg(UINT message, UINT_PTR wParam);
  virtual void PostNcDestroy() {}
  virtual void DoDataExchange(CDataExchange* pDX);

  DECLARE_MESSAGE_MAP()

 private:
  friend class platform::afx::WindowLink;
  void windowGone(bool hadWindow);
  std::unique_ptr<platform::afx::WindowLink> link_;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd();

  // Creates the window with the menu, the accelerators and the icon of
  // resource `nIDResource` (any may be missing), shown when the style has
  // WS_VISIBLE; the accelerators issue their commands as the menu does and
  // the menu shows them beside its items. FALSE
  // when the window cannot be created (no display, for instance). A frame
  // lives on the heap: it is deleted once its window is destroyed.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = NULL, CCreateContext* pContext = NULL);

  // The frame's own map first, then the application's.
  BOOL OnCmdMsg(UINT nID) override;

 protected:
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()
};

// ---- Dialogs -------------------------------------------------------------------

// What an Open dialog is asked for: CFileDialog's m_ofn, which its
// constructor fills and its owner may change before DoModal.
struct OPENFILENAME {
  DWORD Flags;
  LPCTSTR lpstrInitialDir;  // the folder it starts in; null: the working folder
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  // A modal dialog on template `nIDTemplate`, centred over `pParentWnd` (by
  // default the main window).
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

  // IDOK or IDCANCEL (Escape, the close button) once the user closed it;
  // -1 when it cannot be shown (no template, no display).
  virtual INT_PTR DoModal();

 protected:
  HWND ownerWindow() const;

  UINT m_nIDHelp;  // the template's id
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()
};

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  // Only dialogs for opening exist here (bOpenFileDialog TRUE). The filter
  // holds pairs of a description and patterns separated by ';', all
  // separated by '|': "Video - Files (*.avi)|*.avi||".
  CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = NULL, LPCTSTR lpszFileName = NULL,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = NULL,
              CWnd* pParentWnd = NULL);

  // IDOK with the chosen file, IDCANCEL, or -1 when it cannot be shown.
  INT_PTR DoModal() override;

  CString GetPathName() const;  // the full path
  CString GetFileName() const;  // its last component

  OPENFILENAME m_ofn;

 private:
  BOOL open_;
  std::string defaultExtension_;
  std::string path_;
  std::string filter_;
};
