// The display as the core offers it: format (with the AVISHOW_DISPLAY
// override), screen size, metrics, and a missing display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/display.h"
#include "platform/gui/windows.h"
#include "win32.h"

namespace gui = platform::gui;

namespace {

// Sets AVISHOW_DISPLAY for one test and restores what was there.
class ScopedSetting {
 public:
  // getenv hands back a pointer into the environment, which setenv or unsetenv may invalidate, so
  // the old value is copied before the variable changes. A null value removes the variable; ""
  // leaves it set but empty, and the cases below try both.
  explicit ScopedSetting(const char* value) {
    if (const char* before = std::getenv("AVISHOW_DISPLAY")) before_ = before;
    if (value)
      setenv("AVISHOW_DISPLAY", value, 1);
    else
      unsetenv("AVISHOW_DISPLAY");
  }
  // An empty optional means the variable did not exist before, so it is removed again and not left
  // behind as an empty string.
  ~ScopedSetting() {
    if (before_)
      setenv("AVISHOW_DISPLAY", before_->c_str(), 1);
    else
      unsetenv("AVISHOW_DISPLAY");
  }

 private:
  // Stays empty when the variable was unset, which keeps that state apart from a value of "".
  std::optional<std::string> before_;
};

// 5 red, 6 green and 5 blue bits. The "8", "555", "24" and "32" cases expect something else, so
// their results cannot be mistaken for the driver's own format.
const gui::PixelFormat kDriverFormat{16, 0xF800, 0x07E0, 0x001F};

}  // namespace

TEST(Display, SettingOverridesTheDriversFormat) {
  struct Case {
    const char* setting;
    gui::PixelFormat expected;
  } cases[] = {
      {nullptr, kDriverFormat},
      {"", kDriverFormat},
      {"8", {8, 0, 0, 0}},
      {"555", {16, 0x7C00, 0x03E0, 0x001F}},
      {"565", {16, 0xF800, 0x07E0, 0x001F}},
      {"24", {24, 0xFF0000, 0xFF00, 0xFF}},
      {"32", {32, 0xFF0000, 0xFF00, 0xFF}},
      {"16", kDriverFormat},  // not a setting: the display's own format
      {"32 ", kDriverFormat},
  };
  for (const Case& c : cases) {
    auto& driver = gui::headless::select();
    driver.setDisplayFormat(kDriverFormat);
    // Has to be in place before openDisplay. Its destructor runs at the end of each pass, so one
    // case's value does not reach the next.
    ScopedSetting setting(c.setting);
    ASSERT_TRUE(gui::openDisplay());
    const gui::PixelFormat got = gui::displayFormat();
    EXPECT_EQ(got, c.expected) << "AVISHOW_DISPLAY=" << (c.setting ? c.setting : "(unset)") << ": got "
                               << got.bitsPerPixel << " bits, masks " << std::hex << got.redMask << ' '
                               << got.greenMask << ' ' << got.blueMask;
    // Only the "8" case expects a palette; its three masks are 0 because the pixels are indices.
    EXPECT_EQ(got.palettized(), c.expected.bitsPerPixel == 8);
  }
}

TEST(Display, ScreenSizeAndMetricsComeFromTheDriver) {
  auto& driver = gui::headless::select();
  driver.setScreenSize(1280, 720);
  driver.setMenuBarHeight(25);
  EXPECT_EQ(gui::screenWidth(), 1280);
  EXPECT_EQ(gui::screenHeight(), 720);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 25) << "the menu bar's measured height, before any window exists";
  // The window manager's decorations lie outside the outer rectangle.
  for (int frameMetric : {SM_CXFRAME, SM_CYFRAME, SM_CYCAPTION})
    EXPECT_EQ(GetSystemMetrics(frameMetric), 0) << "metric " << frameMetric;
}

TEST(Display, WithoutADisplayNothingOpensAndMessagesGoToStandardError) {
  auto& driver = gui::headless::select();
  // Switched off before openDisplay, whose failure is what the rest of the test builds on: metrics
  // read 0 and no window can be made.
  driver.setDisplayAvailable(false);
  EXPECT_FALSE(gui::openDisplay());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 0);
  EXPECT_EQ(gui::createWindow({}), nullptr) << "no window without a display";

  // Capturing starts right before the call and ends right after it, so the exact comparison sees
  // the message box's output and nothing else.
  testing::internal::CaptureStderr();
  const int result = MessageBox(nullptr, "Direct Sound creation failed", "ignored caption", MB_OK);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, IDOK);
  // The expected line is the program's name, a colon, the text and a newline. The caption passed
  // above is not in it.
  EXPECT_EQ(printed, std::string(program_invocation_short_name) + ": Direct Sound creation failed\n");
  EXPECT_TRUE(driver.messageBoxes().empty()) << "nothing reached the driver";
}

TEST(Display, DriverSelectionRefusesUnknownNamesAndLiveWindows) {
  EXPECT_THROW(gui::selectDriver("nonesuch"), std::invalid_argument);
  gui::headless::select();
  // A live window blocks even a valid driver name with logic_error. Once it is destroyed, the same
  // call succeeds.
  HWND window = gui::createWindow({});
  ASSERT_NE(window, nullptr);
  EXPECT_THROW(gui::selectDriver("headless"), std::logic_error) << "a window exists";
  gui::destroyWindow(window);
  EXPECT_NO_THROW(gui::selectDriver("headless"));
}
