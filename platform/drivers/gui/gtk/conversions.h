// The driver's translations from resource and platform terms into GTK's,
// kept free of GTK so that they can be tested without a display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "afxres.h"
#include "platform/gui/display.h"

namespace platform::gui::gtk {

// "&File" -> "_File": '&' marks the access key, "&&" is a literal '&', and a
// literal '_' is doubled so that GTK does not take it for a mnemonic.
std::string mnemonicLabel(std::string_view text);

// GTK's glob patterns are case-sensitive: "*.avi" -> "*.[aA][vV][iI]".
std::string caseInsensitivePattern(std::string_view pattern);

// The display's pixel format for an X visual of this depth.
PixelFormat pixelFormatForDepth(int depth);

// An icon image as packed RGBA bytes, rows top-down: alpha 0 where its
// mask says transparent (red, green and blue 0 there too), 255 elsewhere.
// Throws std::invalid_argument when its rows or its mask's rows do not match
// its size, or hold a character that is neither a hexadecimal digit nor,
// in the mask, '0' or '1'.
std::vector<std::uint8_t> iconImageRgba(const resources::IconImage& image);

// An accelerator key in GTK's accelerator syntax: Ctrl+O is "<Control>o".
// Throws std::invalid_argument for a key that is not a virtual-key code of
// a letter, a digit or a function key F1 to F12.
std::string acceleratorName(const resources::AcceleratorKey& key);

// Dialog units to pixels, from the dialog font's average character width
// and its height (the base units), rounded to the nearest pixel.
struct DialogBaseUnits {
  int averageCharWidth;
  int charHeight;
};
int dialogUnitsToPixelsX(int units, const DialogBaseUnits& base);
int dialogUnitsToPixelsY(int units, const DialogBaseUnits& base);

// The average character width as the dialog layout defines it, from the
// width in pixels of the 52 letters "A".."Z" "a".."z" set in the font.
int averageCharWidthOfAlphabet(int alphabetWidth);
inline constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace platform::gui::gtk
