/*
 * Keeps one name for the whole process, taken from the program's short name on first use and again
 * whenever an empty name is set.
 */
#include "platform/gui/application_name.h"

#include <errno.h>  // program_invocation_short_name

#include <utility>

namespace platform::gui {
namespace {

std::string& storedName() {
  static std::string name = programName();
  return name;
}

}  // namespace

std::string programName() { return program_invocation_short_name; }

const std::string& applicationName() { return storedName(); }

void setApplicationName(std::string name) { storedName() = name.empty() ? programName() : std::move(name); }

}  // namespace platform::gui
