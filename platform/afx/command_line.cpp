/*
 * Turns the program's arguments into one decision and builds the texts that go with it.
 * parseCommandLine makes a CommandLine, useCommandLine stores it in one object shared by the whole
 * program, and commandLineInUse returns a reference to that object, so storing again changes what
 * earlier callers see through theirs. The text builders return strings and leave the printing to
 * their caller.
 */
#include "platform/afx/command_line.h"

#include <algorithm>

namespace platform::afx {
namespace {

CommandLine inUse;

std::string stringOf(const resources::VersionInfo& version, const std::string& name) {
  const auto found = std::find_if(version.strings.begin(), version.strings.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  // A string that is absent and one that is empty look alike to the caller; helpText leaves out
  // the description line for both.
  return found != version.strings.end() ? found->second : std::string();
}

CommandLine refused(std::string problem) {
  return {CommandLine::Action::usageError, std::nullopt, std::move(problem)};
}

}  // namespace

// Options go first wherever they stand, as getopt takes them: the first
// decides; then at most one file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (!options || argument.size() < 2 || argument.front() != '-') {
      files.push_back(argument);
    } else if (argument == "--help") {
      return {CommandLine::Action::help, std::nullopt, {}};
    } else if (argument == "--version") {
      return {CommandLine::Action::version, std::nullopt, {}};
    } else {
      return refused("unknown option '" + argument + "'");
    }
  }
  // Checked after the loop, so that an option further on still decides: "a b --help" gives the
  // help, while "a b" is refused with 'b' named.
  if (files.size() > 1) return refused("more than one file: '" + files[1] + "'");
  // The default CommandLine is a run without a file.
  if (files.empty()) return {};
  return {CommandLine::Action::run, files.front(), {}};
}

std::string helpText(const std::string& program, const resources::VersionInfo* version) {
  std::string text = "Usage: " + program + " [FILE]\n";
  if (version) {
    const std::string description = stringOf(*version, "FileDescription");
    if (!description.empty()) text += description + "\n";
  }
  return text +
         "\n"
         "  FILE       opened at start, as File, Open opens a file\n"
         "  --help     show this help and end\n"
         "  --version  show the version and end\n";
}

std::string versionText(const std::string& program, const resources::VersionInfo* version) {
  if (!version) return program + "\n";
  const WORD* v = version->fileVersion;
  return program + " " + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
         "." + std::to_string(v[3]) + "\n";
}

std::string usageErrorText(const std::string& program, const std::string& problem) {
  return program + ": " + problem + "\nUsage: " + program + " [FILE]\nTry '" + program +
         " --help' for more information.\n";
}

void useCommandLine(CommandLine line) { inUse = std::move(line); }

const CommandLine& commandLineInUse() { return inUse; }

}  // namespace platform::afx
