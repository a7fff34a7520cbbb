// The display's format and size, with the AVISHOW_DISPLAY override.
#include "platform/gui/display.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/gui/application_name.h"
#include "platform/gui/gui_driver.h"

namespace platform::gui {
namespace {

struct NamedFormat {
  std::string_view name;
  PixelFormat format;
};

// The masks give each colour's bits within a pixel: 0x7C00 is five bits from bit 10, while 0x07E0
// gives green six bits in 565.
constexpr NamedFormat kSettings[] = {
    {"8", {8, 0, 0, 0}},
    {"555", {16, 0x7C00, 0x03E0, 0x001F}},
    {"565", {16, 0xF800, 0x07E0, 0x001F}},
    {"24", {24, 0xFF0000, 0x00FF00, 0x0000FF}},
    {"32", {32, 0xFF0000, 0x00FF00, 0x0000FF}},
};

// Nothing when the variable is unset, empty or unknown, which leaves the choice to the driver. The
// variable is read again on each call.
std::optional<PixelFormat> formatFromSetting() {
  const char* value = std::getenv("AVISHOW_DISPLAY");
  if (!value || !*value) return std::nullopt;
  for (const NamedFormat& setting : kSettings)
    if (setting.name == value) return setting.format;
  // A setting is for developers: say once that it was not understood.
  static bool warned = false;
  if (!warned) {
    std::fprintf(stderr, "%s: AVISHOW_DISPLAY=%s is not one of 8, 555, 565, 24, 32; using the display's format\n",
                 applicationName().c_str(), value);
    warned = true;
  }
  return std::nullopt;
}

}  // namespace

PixelFormat displayFormat() {
  // The setting comes first, so a forced format is returned without opening a display. With
  // neither, the default 32-bit format is the answer.
  if (std::optional<PixelFormat> forced = formatFromSetting()) return *forced;
  return openDisplay() ? currentDriver().displayFormat() : PixelFormat{};
}

// Zero stands for a display that could not be opened.
int screenWidth() { return openDisplay() ? currentDriver().screenWidth() : 0; }

int screenHeight() { return openDisplay() ? currentDriver().screenHeight() : 0; }

}  // namespace platform::gui
