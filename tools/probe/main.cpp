// avishow-probe: what avishow makes of AVI files, in a moment, without a
// window. See helpText() for the command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "headless_devices.h"
#include "json_report.h"
#include "options.h"
#include "probe_file.h"
#include "text_report.h"

namespace {

// The version block's, in res/.
constexpr const char* kVersion = "1.0.0.1";

// The exit statuses. Help and version also end with 0, and an exception that stops the run shares
// status 1 with a refused file.
constexpr int kEveryFilePlays = 0;
constexpr int kSomeFileRefused = 1;
constexpr int kUsageError = 2;

// Probes the files in the order given and carries on past a refused one. The display is selected
// once, before the first file.
int probeFiles(const probe::Options& options) {
  probe::selectHeadlessDisplay(options.display);
  int status = kEveryFilePlays;
  for (const std::string& path : options.files) {
    const probe::FileFacts facts = probe::probeFile(path, options.request);
    if (options.json)
      std::cout << probe::toJson(facts).dump() << "\n";
    else
      probe::writeText(facts, std::cout);
    // Sends each file's report out before the next file is probed.
    std::cout.flush();
    // The status is never set back, so one refused file or one failed request among many decides
    // it, even if the later files play.
    if (facts.refused() || !facts.errors.empty()) status = kSomeFileRefused;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const probe::Command command = probe::parseCommand(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case probe::Command::Action::help:
      std::cout << probe::helpText();
      return kEveryFilePlays;
    case probe::Command::Action::version:
      std::cout << "avishow-probe " << kVersion << "\n";
      return kEveryFilePlays;
    case probe::Command::Action::usageError:
      std::cerr << "avishow-probe: " << command.error << "\nTry 'avishow-probe --help'.\n";
      return kUsageError;
    case probe::Command::Action::probe:
      break;
  }
  try {
    // An exception that gets this far ends the run, and the files after it are not probed.
    return probeFiles(command.options);
  } catch (const std::exception& failure) {
    std::cerr << "avishow-probe: " << failure.what() << "\n";
    return kSomeFileRefused;
  }
}
