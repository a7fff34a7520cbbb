/*
 * Turns menu labels, file patterns, screen depths, icon images and dialog units into the forms GTK
 * and the display code work with. The functions keep no state between calls, so they can be called
 * in any order. Icon conversion alone checks its input and throws; the text functions pass unusual
 * characters through, and an unlisted depth gets the 32-bit format. Both dialog unit conversions
 * share one rounding helper, so horizontal and vertical sizes round alike.
 */
#include "platform/drivers/gui/gtk/conversions.h"

#include <cctype>
#include <stdexcept>

namespace platform::gui::gtk {

// One pass from left to right: "A_b && &Go" becomes "A__b & _Go". A lone '&' at the very end marks
// no letter and is dropped.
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
      // Steps over the second '&', which would otherwise be read as the start of an access key.
      ++i;
    } else if (i + 1 < text.size()) {
      label += '_';
    }
  }
  return label;
}

std::string caseInsensitivePattern(std::string_view pattern) {
  std::string glob;
  for (const char c : pattern) {
    // The cctype functions are undefined for negative values, which a plain char holds for bytes
    // above 127 where it is signed.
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

PixelFormat pixelFormatForDepth(int depth) {
  switch (depth) {
    case 8:
      return {8, 0, 0, 0};
    case 15:
      return {16, 0x7C00, 0x03E0, 0x001F};
    case 16:
      return {16, 0xF800, 0x07E0, 0x001F};
    default:
      // Depth 24 lands here too: its pixels take 32 bits, the top 8 unused by the masks.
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

}  // namespace

std::vector<std::uint8_t> iconImageRgb(const resources::IconImage& image) {
  const auto size = std::to_string(image.width) + "x" + std::to_string(image.height);
  if (image.width <= 0 || image.height <= 0 ||
      image.rows.size() != static_cast<std::size_t>(image.height)) {
    throw std::invalid_argument("icon image " + size + " has " +
                                std::to_string(image.rows.size()) + " rows");
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t y = 0; y < image.rows.size(); ++y) {
    const std::string& row = image.rows[y];
    if (row.size() != static_cast<std::size_t>(image.width)) {
      throw std::invalid_argument("icon image " + size + ": row " + std::to_string(y) +
                                  " has " + std::to_string(row.size()) + " pixels");
    }
    for (const char c : row) {
      const int index = hexDigit(c);
      if (index < 0) {
        throw std::invalid_argument("icon image " + size + ": row " + std::to_string(y) +
                                    " holds '" + std::string(1, c) +
                                    "', not a palette index");
      }
      // hexDigit has limited the index to 0..15. The channels are picked by name because RGBQUAD
      // stores blue first.
      const RGBQUAD& colour = image.palette[static_cast<std::size_t>(index)];
      rgb.push_back(colour.rgbRed);
      rgb.push_back(colour.rgbGreen);
      rgb.push_back(colour.rgbBlue);
    }
  }
  return rgb;
}

namespace {

// units * numerator / denominator, rounded half away from zero.
int scaleRounded(int units, int numerator, int denominator) {
  // Widened before multiplying so that the product cannot overflow int. With 5 units and a
  // character width of 7, 35 / 4 becomes (35 + 2) / 4 = 9; -5 units give -9, since division
  // truncates towards zero.
  const long long product = static_cast<long long>(units) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

int dialogUnitsToPixelsX(int units, const DialogBaseUnits& base) {
  return scaleRounded(units, base.averageCharWidth, 4);
}

int dialogUnitsToPixelsY(int units, const DialogBaseUnits& base) {
  return scaleRounded(units, base.charHeight, 8);
}

int averageCharWidthOfAlphabet(int alphabetWidth) {
  // Dividing 52 letters' width by 26 gives twice the average, and adding 1 before halving rounds
  // it: 390 gives 15, then 8.
  return (alphabetWidth / 26 + 1) / 2;
}

}  // namespace platform::gui::gtk
