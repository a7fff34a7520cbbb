/*
 * Starts the program in a fixed order: the resources first, since the help and version texts look
 * up the version block, then the application object, the command line, InitInstance and Run.
 * answerCommandLine settles a command line that needs no running program, and an empty optional
 * from it lets the start go on.
 */
#include "platform/afx/entry.h"

#include <cstdio>
#include <optional>

#include "afx.h"
#include "platform/afx/command_line.h"
#include "platform/afx/resources.h"
#include "platform/gui/application_name.h"

namespace platform::afx {
namespace {

// What the framework answers itself; nothing when the program is to run.
std::optional<int> answerCommandLine(const CommandLine& line) {
  const std::string& program = gui::applicationName();
  switch (line.action) {
    case CommandLine::Action::run:
      return std::nullopt;
    case CommandLine::Action::help:
      std::fputs(helpText(program, findVersion()).c_str(), stdout);
      return 0;
    case CommandLine::Action::version:
      std::fputs(versionText(program, findVersion()).c_str(), stdout);
      return 0;
    case CommandLine::Action::usageError:
      // Leaves the switch for the error text below it.
      break;
  }
  std::fputs(usageErrorText(program, line.problem).c_str(), stderr);
  return 2;
}

}  // namespace

int runApplication(const resources::Table& table, const std::vector<std::string>& arguments) {
  useResources(&table);
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "%s: the program has no application object\n", gui::applicationName().c_str());
    return 1;
  }
  useCommandLine(parseCommandLine(arguments));
  // Tests whether there is a status, not its value: the 0 of --help ends the program too.
  if (const std::optional<int> status = answerCommandLine(commandLineInUse())) {
    std::fflush(stdout);
    return *status;
  }
  if (!app->InitInstance()) {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    const int status = app->ExitInstance();
    // A 0 from ExitInstance would read as success after a failed start, so it becomes 1; a 3 stays
    // 3.
    return status != 0 ? status : 1;
  }
  return app->Run();
}

}  // namespace platform::afx
