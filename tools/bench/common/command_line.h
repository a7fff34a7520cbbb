// The benchmarks' command lines, read by CLI11: --help prints the usage, and
// an unknown option, a missing or malformed value or an argument too many is
// a usage error, reported on standard error with status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace bench {

// Reads argv into the options declared on `app`. Returns the status to end
// the program with when it is not to run: 0 after --help, 2 after a usage
// error.
std::optional<int> readCommandLine(CLI::App& app, int argc, char** argv);

// A whole number of at least `least` (rounds, seconds, pictures), which keeps
// its initial value when not given.
CLI::Option* addCount(CLI::App& app, const std::string& name, int& count, const std::string& what,
                      int least = 1);

}  // namespace bench
