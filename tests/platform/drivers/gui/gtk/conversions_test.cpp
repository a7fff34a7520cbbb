/*
 * Checks the pure conversions from Win32-style resource data to what GTK takes: menu labels,
 * filter globs, pixel formats, icon pixels, accelerator names and dialog sizes. Most tests walk a
 * local table of inputs and expected results, and each failure message names its row. Where a
 * conversion can refuse its input, the test expects std::invalid_argument and looks for a telling
 * part of the message. The icon tests start from one shared two by two image, which each caller
 * gets as a fresh copy.
 */
#include "platform/drivers/gui/gtk/conversions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform::gui::gtk {
namespace {

// An underscore marks the mnemonic in a GTK label, so a literal one must be doubled, or
// "snake_case" would lose it and underline the c. A doubled ampersand stands for one plain
// ampersand, and a trailing one, with no letter to mark, is dropped.
TEST(GtkConversions, MenuTextBecomesGtkMnemonicLabel) {
  const struct {
    const char* text;
    const char* label;
  } cases[] = {
      {"&File", "_File"},      {"E&xit", "E_xit"},  {"Blown", "Blown"},
      {"Save && Quit", "Save & Quit"}, {"snake_case", "snake__case"}, {"Trailing&", "Trailing"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mnemonicLabel(c.text), c.label) << "menu text \"" << c.text << "\"";
  }
}

// Each letter becomes a bracket pair, lower case first, so "*.avi" and "*.AVI" give the same glob.
// Wildcards, dots and digits pass through unchanged.
TEST(GtkConversions, FilterPatternsMatchEitherCase) {
  const struct {
    const char* pattern;
    const char* glob;
  } cases[] = {
      {"*.avi", "*.[aA][vV][iI]"},
      {"*.AVI", "*.[aA][vV][iI]"},
      {"clip?2.*", "[cC][lL][iI][pP]?2.*"},
      {"*", "*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caseInsensitivePattern(c.pattern), c.glob) << "pattern \"" << c.pattern << "\"";
  }
}

// Depth counts colour bits, not storage: depth 24 still takes 32 bits a pixel, and depth 15 takes
// 16 with five bits a channel. Depth 8 has no channel masks, so all three are zero.
TEST(GtkConversions, PixelFormatFollowsTheVisualsDepth) {
  const struct {
    int depth;
    PixelFormat format;
  } cases[] = {
      {32, {32, 0xFF0000, 0xFF00, 0xFF}}, {24, {32, 0xFF0000, 0xFF00, 0xFF}},
      {16, {16, 0xF800, 0x7E0, 0x1F}},    {15, {16, 0x7C00, 0x3E0, 0x1F}},
      {8, {8, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PixelFormat got = pixelFormatForDepth(c.depth);
    // The bit count is printed before std::hex, so it stays decimal while the masks come out in
    // hexadecimal.
    EXPECT_EQ(got, c.format) << "depth " << c.depth << ": got " << got.bitsPerPixel << " bits, "
                             << std::hex << got.redMask << "/" << got.greenMask << "/"
                             << got.blueMask;
  }
}

// Each character is one pixel, a hexadecimal palette index in either case: "0f" is entries 0 and
// 15, "F1" entries 15 and 1.
resources::IconImage twoByTwo() {
  resources::IconImage image{2, 2, {}, {"0f", "F1"}};
  image.palette[0] = {0x01, 0x02, 0x03, 0};     // blue, green, red
  image.palette[1] = {0x10, 0x20, 0x30, 0};
  image.palette[15] = {0xAA, 0xBB, 0xCC, 0};
  return image;
}

TEST(GtkConversions, IconRowsOfPaletteIndicesBecomeRgbaTransparentWhereTheMaskSays) {
  // Entry 0 holds 01 02 03 as blue, green, red, so its pixel comes out as 03 02 01 FF. The
  // palette's fourth byte is 0 and must not become the alpha.
  const std::vector<std::uint8_t> opaque{0x03, 0x02, 0x01, 0xFF, 0xCC, 0xBB, 0xAA, 0xFF,
                                         0xCC, 0xBB, 0xAA, 0xFF, 0x30, 0x20, 0x10, 0xFF};
  EXPECT_EQ(iconImageRgba(twoByTwo()), opaque) << "no mask: opaque throughout";
  resources::IconImage masked = twoByTwo();
  // A 1 makes the pixel transparent and clears its colour bytes too; here that hits both pixels of
  // entry 15.
  masked.mask = {"01", "10"};
  const std::vector<std::uint8_t> holes{0x03, 0x02, 0x01, 0xFF, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0x30, 0x20, 0x10, 0xFF};
  EXPECT_EQ(iconImageRgba(masked), holes) << "mask 01/10";
}

TEST(GtkConversions, MalformedIconImagesAreRefusedWithTheirFault) {
  const struct {
    const char* fault;
    void (*spoil)(resources::IconImage&);
    const char* message;
  } cases[] = {
      {"a row missing", [](resources::IconImage& i) { i.rows.pop_back(); }, "has 1 rows"},
      {"a short row", [](resources::IconImage& i) { i.rows[1].assign(1, '1'); }, "row 1 has 1 pixels"},
      {"a long row", [](resources::IconImage& i) { i.rows[0] = "000"; }, "row 0 has 3 pixels"},
      {"not a digit", [](resources::IconImage& i) { i.rows[0] = "0g"; }, "holds 'g'"},
      {"no size", [](resources::IconImage& i) { i = {0, 0, {}, {}}; }, "0x0"},
      {"a mask row missing", [](resources::IconImage& i) { i.mask = {"00"}; }, "mask has 1 rows"},
      {"a short mask row", [](resources::IconImage& i) { i.mask = {"00", "1"}; }, "row 1 has 1 pixels"},
      {"not a mask bit", [](resources::IconImage& i) { i.mask = {"02", "00"}; }, "'2', not 0 or 1"},
  };
  for (const auto& c : cases) {
    // A fresh image for each case, so one fault can't hide behind the last.
    resources::IconImage image = twoByTwo();
    c.spoil(image);
    try {
      iconImageRgba(image);
      ADD_FAILURE() << c.fault << ": accepted";
    } catch (const std::invalid_argument& e) {
      // Only a part of the message is compared, so its wording may change around the row, count or
      // character it names.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.fault << ": got \"" << e.what() << "\", expected it to say \"" << c.message << "\"";
    }
  }
}

// Modifiers come in a fixed order, Control before Shift, and letters turn to lower case, since
// Shift is spelled out as a modifier.
TEST(GtkConversions, AcceleratorKeysGetGtksNames) {
  const struct {
    resources::AcceleratorKey key;
    const char* name;
  } cases[] = {
      {{FVIRTKEY | FCONTROL, 'O', 1}, "<Control>o"},
      {{FVIRTKEY | FCONTROL | FSHIFT, 'Q', 1}, "<Control><Shift>q"},
      {{FVIRTKEY | FALT, '7', 1}, "<Alt>7"},
      {{FVIRTKEY, VK_F1, 1}, "F1"},
      {{FVIRTKEY | FSHIFT, VK_F1 + 11, 1}, "<Shift>F12"},
  };
  for (const auto& c : cases) EXPECT_EQ(acceleratorName(c.key), c.name);
  // The accepted function keys end at F12: VK_F1 is 112, so VK_F1 + 12 is the 124 in the message.
  // The comma is 44.
  const struct {
    const char* fault;
    resources::AcceleratorKey key;
    const char* message;
  } refused[] = {
      {"a character, not a virtual key", {FCONTROL, 'o', 7}, "command 7 names no virtual key"},
      {"F13", {FVIRTKEY, VK_F1 + 12, 7}, "key 124 is not"},
      {"a punctuation mark", {FVIRTKEY | FCONTROL, ',', 7}, "key 44 is not"},
  };
  for (const auto& c : refused) {
    try {
      acceleratorName(c.key);
      ADD_FAILURE() << c.fault << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.fault << ": got \"" << e.what() << "\", expected it to say \"" << c.message << "\"";
    }
  }
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height,
// rounded to nearest with halves up: 121 * 6 / 4 = 181.5 gives 182, and 121 * 13 / 8 = 196.6 gives
// 197.
TEST(GtkConversions, DialogUnitsScaleByTheFontsBaseUnits) {
  const DialogBaseUnits base{6, 13};  // an 8 point sans face at 96 dpi
  const struct {
    int units;
    int x;
    int y;
  } cases[] = {{192, 288, 312}, {121, 182, 197}, {75, 113, 122}, {14, 21, 23}, {0, 0, 0},
               {1, 2, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(dialogUnitsToPixelsX(c.units, base), c.x) << c.units << " horizontal units";
    EXPECT_EQ(dialogUnitsToPixelsY(c.units, base), c.y) << c.units << " vertical units";
  }
  EXPECT_EQ(averageCharWidthOfAlphabet(312), 6) << "52 letters 312 pixels wide";
  EXPECT_EQ(averageCharWidthOfAlphabet(338), 7) << "52 letters 338 pixels wide (6.5 rounds up)";
}

}  // namespace
}  // namespace platform::gui::gtk
