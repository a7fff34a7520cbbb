// Modal dialogs from templates, the Open dialog, message boxes and CString.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework_fixture.h"
#include "platform/gui/windows.h"

using namespace afx_test;
namespace fs = std::filesystem;

namespace {

// Notes in the journal which way each data exchange goes before the base class does it, so a test
// can tell a dialog that was confirmed from one that was cancelled.
class AboutBox : public CDialog {
 public:
  explicit AboutBox(CWnd* parent, UINT id = IDD_ABOUTBOX) : CDialog(id, parent) {}

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    note(pDX->m_bSaveAndValidate ? "save" : "load");
    CDialog::DoDataExchange(pDX);
  }
};

class Dialogs : public Framework {
 protected:
  // The frame becomes the main window before it is loaded. The tests rely on this link, as a
  // dialog without a parent falls back on m_pMainWnd for its owner.
  Dialogs() {
    frame_ = new CFrameWnd;
    app_.m_pMainWnd = frame_;
    EXPECT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_VISIBLE));
  }
  // Destroying the window also deletes the frame object, so there is no delete here. The pointer
  // is tested first because it is null once the main window has gone.
  ~Dialogs() override {
    if (app_.m_pMainWnd) app_.m_pMainWnd->DestroyWindow();
  }
  const platform::gui::DriverWindow* mainWindow() const { return platform::gui::driverWindowOf(frame_->m_hWnd); }

  CWinApp app_{nullptr};
  CFrameWnd* frame_;
};

using Journal = std::vector<std::string>;

}  // namespace

TEST_F(Dialogs, ADialogRunsItsTemplateOverItsOwnerAndEndsWithTheButtonChosen) {
  // Answers are scripted before DoModal, which does not return until the dialog has ended. One
  // answer serves one dialog, so the unowned box further down finds none left and ends as if
  // cancelled.
  gui_.answerDialog(IDOK);
  AboutBox about(frame_);
  EXPECT_EQ(about.DoModal(), IDOK);
  EXPECT_EQ(journal, (Journal{"load", "save"})) << "data exchange in, and out after OK";
  ASSERT_EQ(gui_.dialogs().size(), 1u);
  EXPECT_EQ(gui_.dialogs()[0].id, IDD_ABOUTBOX);
  EXPECT_EQ(gui_.dialogs()[0].caption, "About");
  EXPECT_EQ(gui_.dialogs()[0].owner, mainWindow());

  journal.clear();
  AboutBox unowned(nullptr);
  EXPECT_EQ(unowned.DoModal(), IDCANCEL) << "Escape: nothing scripted";
  EXPECT_EQ(journal, Journal{"load"}) << "no data comes back from a cancelled dialog";
  EXPECT_EQ(gui_.dialogs().at(1).owner, mainWindow()) << "no parent: over the main window";

  // The driver records this dialog before it refuses the answer, so the list grows to three. The
  // missing template below fails before anything is shown and adds no entry.
  gui_.answerDialog(1234);
  EXPECT_THROW(about.DoModal(), std::invalid_argument) << "the template has no button 1234";
  AboutBox missing(frame_, 4242);
  EXPECT_EQ(missing.DoModal(), -1) << "no such template";
  EXPECT_EQ(gui_.dialogs().size(), 3u);
}

TEST_F(Dialogs, TheOpenDialogParsesItsFilter) {
  // A filter is a row of description|patterns pairs, with patterns split at semicolons, blanks
  // around them dropped and their case kept. A pair whose patterns are empty is left out, but
  // parsing goes on: "No patterns||Films|*.avi" still yields Films.
  struct Case {
    const char* filter;
    std::vector<platform::gui::FileFilter> expected;
  } cases[] = {
      {"Video - Files (*.avi)|*.avi", {{"Video - Files (*.avi)", {"*.avi"}}}},
      {"Video - Files (*.avi)|*.avi||", {{"Video - Files (*.avi)", {"*.avi"}}}},
      {"Movies|*.avi;*.AVI; *.mov|All|*.*||", {{"Movies", {"*.avi", "*.AVI", "*.mov"}}, {"All", {"*.*"}}}},
      {"No patterns||Films|*.avi", {{"Films", {"*.avi"}}}},
      {"A description alone", {}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    CFileDialog open(TRUE, "*.avi", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, c.filter, frame_);
    // No answer is scripted, so the dialog is cancelled, yet the driver has recorded the filters
    // it was given.
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    const auto& got = gui_.fileDialogs().back().spec.filters;
    const std::string which = c.filter ? c.filter : "(null)";
    // Must be fatal, as the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.expected.size()) << which;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].description, c.expected[i].description) << which << ", entry " << i;
      EXPECT_EQ(got[i].patterns, c.expected[i].patterns) << which << ", entry " << i;
    }
  }
}

TEST_F(Dialogs, TheOpenDialogGivesTheFullPathOfAnExistingFile) {
  const fs::path folder = fs::path(testing::TempDir()) / "afx_open_dialog";
  fs::create_directories(folder);
  std::ofstream(folder / "clip.avi") << "RIFF";
  // The scripted names are relative and are looked up in the working folder. That folder belongs
  // to the whole process, so the test moves away again at its end.
  fs::current_path(folder);

  gui_.answerFileDialog(std::string("missing.avi"));  // refused: the file must exist
  gui_.answerFileDialog(std::string("clip.avi"));
  // One DoModal uses up both answers: the refused name does not end the dialog, it asks again.
  // 0x1800 is 0x1000 | 0x0800, the two must-exist flags checked in the spec below.
  CFileDialog open(TRUE, "*.avi", nullptr, 0x1800, "Video - Files (*.avi)|*.avi", frame_);
  EXPECT_EQ(open.GetPathName().GetLength(), 0) << "nothing chosen yet";
  ASSERT_EQ(open.DoModal(), IDOK);
  CString path = open.GetPathName();
  // The path is longer than the 10 characters asked for, and the buffer must still hold all of it.
  EXPECT_STREQ(path.GetBuffer(10), (folder / "clip.avi").c_str());
  EXPECT_STREQ(open.GetFileName(), "clip.avi");

  const auto& shown = gui_.fileDialogs().at(0);
  EXPECT_EQ(shown.spec.title, "Open");
  // The pattern "*.avi" passed as default extension arrives without its "*.".
  EXPECT_EQ(shown.spec.defaultExtension, "avi");
  EXPECT_TRUE(shown.spec.fileMustExist);
  EXPECT_TRUE(shown.spec.pathMustExist);
  EXPECT_EQ(shown.spec.initialFolder, "") << "the working folder";
  EXPECT_EQ(shown.owner, mainWindow());

  CFileDialog elsewhere(TRUE, "*.avi", nullptr, OFN_FILEMUSTEXIST, "Video - Files (*.avi)|*.avi", frame_);
  EXPECT_EQ(elsewhere.m_ofn.Flags, DWORD(OFN_FILEMUSTEXIST)) << "the flags, for the owner to change";
  // m_ofn is read when DoModal runs, not in the constructor, so changes made in between count.
  elsewhere.m_ofn.lpstrInitialDir = "/films";
  elsewhere.m_ofn.Flags = 0;
  elsewhere.DoModal();
  EXPECT_EQ(gui_.fileDialogs().back().spec.initialFolder, "/films");
  EXPECT_FALSE(gui_.fileDialogs().back().spec.fileMustExist) << "the flags as changed";

  gui_.answerFileDialog(std::string("missing.avi"));
  CFileDialog again(TRUE, "*.avi", nullptr, 0x1800, "Video - Files (*.avi)|*.avi", frame_);
  EXPECT_EQ(again.DoModal(), IDCANCEL) << "the only answer was refused";

  CFileDialog save(FALSE, "avi", nullptr, 0, nullptr, frame_);
  EXPECT_EQ(save.DoModal(), -1) << "no dialog for saving";
  // Leave the folder before deleting it, or the process would be left with a working folder that
  // no longer exists.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
}

TEST_F(Dialogs, AMessageBoxWithoutCaptionTakesTheProgramsName) {
  EXPECT_STREQ(app_.m_pszAppName, program_invocation_short_name) << "a null name gives the program's";
  EXPECT_EQ(frame_->MessageBox("CWnd::Create fehlgeschlagen", nullptr, MB_OK), IDOK);
  // The global function leaves a null owner null, unlike a dialog without a parent, which goes
  // over the main window.
  EXPECT_EQ(::MessageBox(nullptr, "AVI Init failed", "Unhandled Exception", MB_OK), IDOK);
  ASSERT_EQ(gui_.messageBoxes().size(), 2u);
  EXPECT_EQ(gui_.messageBoxes()[0].text, "CWnd::Create fehlgeschlagen");
  EXPECT_EQ(gui_.messageBoxes()[0].caption, program_invocation_short_name);
  EXPECT_EQ(gui_.messageBoxes()[0].owner, mainWindow());
  EXPECT_EQ(gui_.messageBoxes()[1].caption, "Unhandled Exception");
  EXPECT_EQ(gui_.messageBoxes()[1].owner, nullptr);
}

TEST(CString, BufferHoldsTheTextWithRoomAndTakesBackWhatWasWritten) {
  CString path("/a");
  char* buffer = path.GetBuffer(10);
  EXPECT_STREQ(buffer, "/a");
  EXPECT_EQ(path.GetLength(), 2) << "the length stays until ReleaseBuffer";
  std::memcpy(buffer, "/tmp/x.avi", 11);  // ten characters and the terminator fit
  // Called without a length, this takes the new one from the terminator, so the text written must
  // end in one.
  path.ReleaseBuffer();
  EXPECT_EQ(path.GetLength(), 10);
  EXPECT_TRUE(path == "/tmp/x.avi");
  // The result has 11 characters, one more than the buffer was asked to hold, so appending has to
  // make room.
  path += "!";
  EXPECT_STREQ(path, "/tmp/x.avi!");
  EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
  CString longer("a longer text than ten");
  EXPECT_STREQ(longer.GetBuffer(10), "a longer text than ten") << "a minimum below the length keeps the text";
}
