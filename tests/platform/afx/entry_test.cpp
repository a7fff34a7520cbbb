// What the program's main does: InitInstance, then Run; a failed start-up
// destroys the main window, calls ExitInstance and ends with a failure; the
// command line, which the framework answers itself or hands on.
#include <functional>

#include "framework_fixture.h"
#include "platform/afx/command_line.h"
#include "platform/afx/entry.h"

using namespace afx_test;
using Journal = std::vector<std::string>;

namespace {

// Journals the destruction of the window and the deletion of the object separately, so the tests
// can check that both happen, once and in that order.
class StartFrame : public CFrameWnd {
  DECLARE_DYNCREATE(StartFrame)

 public:
  ~StartFrame() override { note("frame deleted"); }
  BOOL DestroyWindow() override {
    note("DestroyWindow");
    return CFrameWnd::DestroyWindow();
  }
};

IMPLEMENT_DYNCREATE(StartFrame, CFrameWnd)

class StartApp : public CWinApp {
 public:
  BOOL succeed = TRUE;
  std::function<void()> beforeRun = [] {};

  CCommandLineInfo commandLine;

  // The frame is stored in m_pMainWnd before it is loaded, so that the failure path finds it and
  // destroys it even when its window could not be created.
  BOOL InitInstance() override {
    note("InitInstance");
    ParseCommandLine(commandLine);
    auto* frame = static_cast<CFrameWnd*>(RUNTIME_CLASS(StartFrame)->CreateObject());
    m_pMainWnd = frame;
    // LoadFrame stands first so that the window is really created when succeed is FALSE. That is
    // the case of a start that fails with its window already up.
    return frame->LoadFrame(IDR_MAINFRAME, WS_VISIBLE) && succeed;
  }
  // beforeRun is called when the window exists but the loop has not begun, so a command it chooses
  // is already waiting when the loop starts.
  int Run() override {
    note("Run");
    beforeRun();
    return CWinApp::Run();
  }
  // FALSE asks for no further pass. An "idle" entry would show in the journals compared below, and
  // none is expected because the exit command is already queued.
  BOOL OnIdle(LONG) override {
    note("idle");
    return FALSE;
  }
  int ExitInstance() override {
    note("ExitInstance");
    return CWinApp::ExitInstance();
  }
};

using Entry = Framework;

}  // namespace

TEST_F(Entry, StartsWithInitInstanceThenRunsTheLoopToItsEnd) {
  StartApp app;
  // The handle is read inside the lambda because there is no window until InitInstance has run.
  app.beforeRun = [&] { gui_.window(app.m_pMainWnd->m_hWnd).chooseCommand(ID_APP_EXIT); };
  EXPECT_EQ(platform::afx::runApplication(testResources()), 0);
  EXPECT_EQ(journal, (Journal{"InitInstance", "Run", "DestroyWindow", "frame deleted", "ExitInstance"}));
}

TEST_F(Entry, AFailedStartDestroysTheMainWindowAndEndsWithAFailureStatus) {
  struct Case {
    const char* what;
    bool windowFails;
  } cases[] = {{"the window stands, a device failed", false}, {"the window could not be created", true}};
  for (const Case& c : cases) {
    journal.clear();
    // Selects a driver for this case, so that a creation failure set up in one case stays out of
    // the other.
    auto& gui = platform::gui::headless::select();
    if (c.windowFails) gui.failWindowCreation();
    // runApplication is not handed this object; it finds the application that exists at the time.
    // It must therefore be declared before the call and live through it.
    StartApp app;
    app.succeed = FALSE;
    EXPECT_NE(platform::afx::runApplication(testResources()), 0) << c.what;
    EXPECT_EQ(journal, (Journal{"InitInstance", "DestroyWindow", "frame deleted", "ExitInstance"})) << c.what;
    EXPECT_EQ(app.m_pMainWnd, nullptr) << c.what;
  }
}

TEST_F(Entry, AFileOnTheCommandLineReachesInitInstanceAndTheRestIsAnsweredBeforeIt) {
  using Action = platform::afx::CommandLine::Action;
  // Arguments are read from left to right and the first deciding option wins: "--version --help"
  // gives the version, "--loud --help" an error. Surplus files are reported only if no option
  // decides, so "a.avi b.avi --version" still shows the version. After "--" everything is a file,
  // and a lone "-" is one too.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::string file;  // run: the file, or none
    std::string problem;
  } cases[] = {
      {{}, Action::run, "", ""},
      {{"clip.avi"}, Action::run, "clip.avi", ""},
      {{"Ferien am Meer/Ätna – Abend.avi"}, Action::run, "Ferien am Meer/Ätna – Abend.avi", ""},
      {{"-"}, Action::run, "-", ""},
      {{"--", "--help"}, Action::run, "--help", ""},
      {{"--help"}, Action::help, "", ""},
      {{"a.avi", "b.avi", "--version"}, Action::version, "", ""},
      {{"--version", "--help"}, Action::version, "", ""},
      {{"--loud", "--help"}, Action::usageError, "", "unknown option '--loud'"},
      {{"-x"}, Action::usageError, "", "unknown option '-x'"},
      {{"a.avi", "b.avi"}, Action::usageError, "", "more than one file: 'b.avi'"},
  };
  // Each row is checked twice, first through the parser alone, then through a whole run of the
  // program.
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += " [" + argument + "]";
    SCOPED_TRACE("command line" + line);
    const platform::afx::CommandLine parsed = platform::afx::parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.file.value_or(""), c.file);
    EXPECT_EQ(parsed.problem, c.problem);

    journal.clear();
    auto& gui = platform::gui::headless::select();
    StartApp app;
    app.beforeRun = [&] { gui.window(app.m_pMainWnd->m_hWnd).chooseCommand(ID_APP_EXIT); };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = platform::afx::runApplication(testResources(), c.arguments);
    // Both captures end before the checks on the run, so that messages of failed expectations
    // reach the test's real output.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.action == Action::run) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(journal.front(), "InitInstance");
      EXPECT_EQ(app.commandLine.m_nShellCommand,
                c.file.empty() ? CCommandLineInfo::FileNew : CCommandLineInfo::FileOpen);
      EXPECT_STREQ(app.commandLine.m_strFileName, c.file.c_str());
      continue;
    }
    EXPECT_EQ(journal, Journal{}) << "no InitInstance";
    // A usage error goes to standard error with status 2; help and version go to standard output
    // with status 0. The other stream must stay empty in either case.
    if (c.action == Action::usageError) {
      EXPECT_EQ(status, 2);
      EXPECT_EQ(out, "");
      EXPECT_EQ(err, platform::afx::usageErrorText(app.m_pszAppName, c.problem));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(err, "");
      EXPECT_EQ(out, c.action == Action::help
                         ? platform::afx::helpText(app.m_pszAppName, &testResources().versions[0])
                         : platform::afx::versionText(app.m_pszAppName, &testResources().versions[0]));
    }
  }
}

TEST(CommandLineTexts, SayWhatTheProgramIsTakesAndWhichVersionItIs) {
  const resources::VersionInfo& version = afx_test::testResources().versions[0];
  // The four numbers come from the table's version block {1, 0, 0, 7}, and the second line of the
  // help text from its FileDescription.
  EXPECT_EQ(platform::afx::versionText("loop", &version), "loop 1.0.0.7\n");
  EXPECT_EQ(platform::afx::versionText("loop", nullptr), "loop\n") << "no version block";
  EXPECT_EQ(platform::afx::helpText("loop", &version),
            "Usage: loop [FILE]\n"
            "shows the framework at work\n"
            "\n"
            "  FILE       opened at start, as File, Open opens a file\n"
            "  --help     show this help and end\n"
            "  --version  show the version and end\n");
  EXPECT_EQ(platform::afx::usageErrorText("loop", "unknown option '-x'"),
            "loop: unknown option '-x'\nUsage: loop [FILE]\nTry 'loop --help' for more information.\n");
}

// The fixture creates no CWinApp, and those of other tests ended with their scope, so there is
// nothing to run.
TEST_F(Entry, WithoutAnApplicationObjectItSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::afx::runApplication(testResources()), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no application object"), std::string::npos);
}
