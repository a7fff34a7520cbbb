/*
 * Wraps CLI11 so that a benchmark's main gets a status instead of parse exceptions, and declares
 * range-checked counts.
 */
#include "tools/bench/common/command_line.h"

#include <cstdio>
#include <limits>

namespace bench {

std::optional<int> readCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp& help) {
    // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
    // would end as a usage error.
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    const char* name = app.get_name().c_str();
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name, error.what(), name);
    return 2;
  }
}

CLI::Option* addCount(CLI::App& app, const std::string& name, int& count, const std::string& what,
                      int least) {
  return app.add_option(name, count, what)
      ->check(CLI::Range(least, std::numeric_limits<int>::max()).description("at least " + std::to_string(least)))
      ->capture_default_str();
}

}  // namespace bench
