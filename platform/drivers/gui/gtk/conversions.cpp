/*
 * Stateless translations from resource values to the strings, pixel layouts and sizes that GTK
 * code needs. Icons and accelerators are checked as they are converted, and a bad one throws
 * std::invalid_argument with a message that names the image or the command. The remaining
 * functions accept whatever they are given and report no errors.
 */
#include "platform/drivers/gui/gtk/conversions.h"

#include <cctype>
#include <stdexcept>

namespace platform::gui::gtk {

std::string mnemonicLabel(std::string_view text) {
  std::string label;
  label.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      label += "__";
    } else if (c != '&') {
      label += c;
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      label += '&';
      // Skips the second '&', which would otherwise count as a mark of its own: "A&&B" gives
      // "A&B".
      ++i;
    } else if (i + 1 < text.size()) {
      // Only a '&' with a character after it becomes a mark; a lone one at the end matches no
      // branch and is dropped, so "Save&" gives "Save".
      label += '_';
    }
  }
  return label;
}

std::string caseInsensitivePattern(std::string_view pattern) {
  std::string glob;
  for (const char c : pattern) {
    // std::isalpha is undefined for negative values, which a plain char can hold for bytes above
    // 127.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

// Depths 15 and 16 both give 16 as the first value, but their masks differ: five bits for each
// colour at 15, six for green at 16. Depth 8 has no colour masks, and every depth not listed, 24
// included, gets the 32-bit layout.
PixelFormat pixelFormatForDepth(int depth) {
  switch (depth) {
    case 8:
      return {8, 0, 0, 0};
    case 15:
      return {16, 0x7C00, 0x03E0, 0x001F};
    case 16:
      return {16, 0xF800, 0x07E0, 0x001F};
    default:
      return {32, 0xFF0000, 0x00FF00, 0x0000FF};
  }
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The image's rows or its mask's: as many as it is high, each as wide as it.
void checkRows(const std::vector<std::string>& rows, const resources::IconImage& image,
               const std::string& what) {
  if (rows.size() != static_cast<std::size_t>(image.height)) {
    throw std::invalid_argument(what + " has " + std::to_string(rows.size()) + " rows");
  }
  for (std::size_t y = 0; y < rows.size(); ++y) {
    if (rows[y].size() != static_cast<std::size_t>(image.width)) {
      throw std::invalid_argument(what + ": row " + std::to_string(y) + " has " +
                                  std::to_string(rows[y].size()) + " pixels");
    }
  }
}

std::string badCharacter(const std::string& what, std::size_t y, char c, const char* expected) {
  return what + ": row " + std::to_string(y) + " holds '" + std::string(1, c) + "', not " + expected;
}

}  // namespace

std::vector<std::uint8_t> iconImageRgba(const resources::IconImage& image) {
  const std::string what = "icon image " + std::to_string(image.width) + "x" + std::to_string(image.height);
  // Has to come before checkRows and the reserve: both cast the sizes to unsigned, where a
  // negative one would turn into a huge number.
  if (image.width <= 0 || image.height <= 0) throw std::invalid_argument(what + " has no pixels");
  checkRows(image.rows, image, what);
  const bool masked = !image.mask.empty();
  // The pixel loop reads the mask at the image's own coordinates, so the mask must have exactly
  // the same shape. An empty mask is allowed and leaves every pixel opaque.
  if (masked) checkRows(image.mask, image, what + "'s mask");
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t y = 0; y < image.rows.size(); ++y) {
    for (std::size_t x = 0; x < image.rows[y].size(); ++x) {
      const char c = image.rows[y][x];
      const int index = hexDigit(c);
      // The digit is checked before the mask is read, so a transparent pixel needs a valid palette
      // index too.
      if (index < 0) throw std::invalid_argument(badCharacter(what, y, c, "a palette index"));
      const char m = masked ? image.mask[y][x] : '0';
      if (m != '0' && m != '1') throw std::invalid_argument(badCharacter(what + "'s mask", y, m, "0 or 1"));
      const RGBQUAD& colour = image.palette[static_cast<std::size_t>(index)];
      const bool opaque = m == '0';
      rgba.push_back(opaque ? colour.rgbRed : 0);
      rgba.push_back(opaque ? colour.rgbGreen : 0);
      rgba.push_back(opaque ? colour.rgbBlue : 0);
      rgba.push_back(opaque ? 255 : 0);
    }
  }
  return rgba;
}

std::string acceleratorName(const resources::AcceleratorKey& key) {
  const std::string what = "the accelerator for command " + std::to_string(key.cmd);
  // Without FVIRTKEY the key field holds a character code, which the ranges below would misread.
  if (!(key.fVirt & FVIRTKEY)) throw std::invalid_argument(what + " names no virtual key");
  std::string name;
  if (key.fVirt & FCONTROL) name += "<Control>";
  if (key.fVirt & FSHIFT) name += "<Shift>";
  if (key.fVirt & FALT) name += "<Alt>";
  const WORD code = key.key;
  // Virtual-key codes of letters and digits equal their ASCII capitals and digits. The letter is
  // written in lower case and Shift stays a modifier: Ctrl+Shift+S gives "<Control><Shift>s".
  if (code >= 'A' && code <= 'Z') return name + char(code - 'A' + 'a');
  if (code >= '0' && code <= '9') return name + char(code);
  if (code >= VK_F1 && code < VK_F1 + 12) return name + "F" + std::to_string(code - VK_F1 + 1);
  throw std::invalid_argument(what + ": key " + std::to_string(code) +
                              " is not a letter, a digit or F1 to F12");
}

namespace {

// units * numerator / denominator, rounded half away from zero.
int scaleRounded(int units, int numerator, int denominator) {
  // Widened before the multiplication, so that the product cannot overflow an int.
  const long long product = static_cast<long long>(units) * numerator;
  const long long half = denominator / 2;
  // Integer division cuts towards zero, so the half takes the product's sign: 7 * 6 / 4 is 10.5
  // and gives 44 / 4 = 11, while -7 gives -44 / 4 = -11.
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

// Four horizontal units make one average character width, and eight vertical units one character
// height: with a width of 7, 50 units are 87.5 pixels, rounded to 88.
int dialogUnitsToPixelsX(int units, const DialogBaseUnits& base) {
  return scaleRounded(units, base.averageCharWidth, 4);
}

int dialogUnitsToPixelsY(int units, const DialogBaseUnits& base) {
  return scaleRounded(units, base.charHeight, 8);
}

int averageCharWidthOfAlphabet(int alphabetWidth) {
  // Divides by 52 in two steps, the added 1 rounding the last halving: 350 pixels give 13, then 14
  // / 2 = 7.
  return (alphabetWidth / 26 + 1) / 2;
}

}  // namespace platform::gui::gtk
