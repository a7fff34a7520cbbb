#include "platform/gui/application_name.h"

#include <errno.h>  // program_invocation_short_name

#include <utility>

namespace platform::gui {
namespace {

std::string& storedName() {
  static std::string name = program_invocation_short_name;
  return name;
}

}  // namespace

const std::string& applicationName() { return storedName(); }

void setApplicationName(std::string name) { storedName() = std::move(name); }

}  // namespace platform::gui
