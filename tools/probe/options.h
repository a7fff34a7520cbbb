// The probe's command line.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/display.h"
#include "probe_file.h"

namespace probe {

struct Options {
  // Must name the same format as display; the parser sets both from one table entry.
  std::string displayName = "32";
  platform::gui::PixelFormat display;  // 32-bit XRGB
  ProbeRequest request;
  bool json = false;
  std::vector<std::string> files;
};

// The options are complete and checked only when action is probe; help and version leave parsing
// early.
struct Command {
  enum class Action { probe, help, version, usageError };
  Action action = Action::probe;
  Options options;
  std::string error;  // for usageError
};

Command parseCommand(const std::vector<std::string>& arguments);

std::string helpText();

}  // namespace probe
