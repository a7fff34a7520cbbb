// The program's command line in the framework's one shape, as a Linux
// program takes it:
//   PROGRAM [FILE]      FILE is opened at start (CCommandLineInfo::FileOpen)
//   PROGRAM --help      what the program is and takes, on standard output
//   PROGRAM --version   its name and version, on standard output
// "--" ends the options, so that a file's name may begin with '-'.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "afxres.h"

namespace platform::afx {

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  std::optional<std::string> file;  // run: the file named
  std::string problem;              // usageError: what is wrong, in a few words
};

// The arguments without the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The texts the framework prints, from the program's name and its version
// block (which may be missing).
std::string helpText(const std::string& program, const resources::VersionInfo* version);
std::string versionText(const std::string& program, const resources::VersionInfo* version);
// For standard error, with the usage and where help is.
std::string usageErrorText(const std::string& program, const std::string& problem);

// The command line that ParseCommandLine reads: set once at start.
void useCommandLine(CommandLine line);
const CommandLine& commandLineInUse();

}  // namespace platform::afx
