// The resources of the driver's test programs, shaped like the
// application's: its menu and accelerators, an About box and a two-image
// icon.
#pragma once

#include <cstdint>

#include "afxres.h"

namespace gtk_test {

constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_ABOUT = 9;
constexpr UINT ID_BLOWN = 32772;
constexpr UINT ID_SMALL = 32773;

inline resources::Menu testMenu() {
  using Item = resources::MenuItem;
  using Kind = Item::Kind;
  return {129, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
          {Item{Kind::Popup,
                "&File",
                0,
                {Item{Kind::Command, "&Open", ID_FILE_OPEN, {}}, Item{Kind::Separator, "", 0, {}},
                 Item{Kind::Command, "E&xit", ID_APP_EXIT, {}}}},
           Item{Kind::Command, "&About", ID_ABOUT, {}}, Item{Kind::Command, "Blown", ID_BLOWN, {}},
           Item{Kind::Command, "&Small", ID_SMALL, {}}}};
}

// Ctrl+O and Ctrl+Q for two items of the menu; Ctrl+B for Blown, which
// the menu shows too, and F5 for a command the menu lacks.
constexpr UINT ID_REFRESH = 32800;
inline resources::Accelerators testAccelerators() {
  return {129,
          MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
          {{FVIRTKEY | FCONTROL, 'O', WORD(ID_FILE_OPEN)},
           {FVIRTKEY | FCONTROL, 'Q', WORD(ID_APP_EXIT)},
           {FVIRTKEY | FCONTROL | FSHIFT, 'B', WORD(ID_BLOWN)},
           {FVIRTKEY, VK_F1 + 4, WORD(ID_REFRESH)}}};
}

inline resources::Dialog testAboutBox() {
  using Control = resources::DialogControl;
  return {130,
          MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
          0x80C800C0,
          0,
          0,
          192,
          121,
          "About",
          "MS Sans Serif",
          8,
          {Control{Control::Kind::PushButton, IDOK, "OK", 75, 95, 50, 14, 0x50010001},
           Control{Control::Kind::StaticText, IDC_STATIC,
                   "Example Application \n \nHow to play True - and  Hicolor AVI's via a "
                   "DirectDrawSurface  and a DirectSoundBuffer \n\n by Someone\n someone@example.org",
                   10, 10, 165, 73, 0x50030001}}};
}

inline resources::IconImage testIconImage(int size) {
  resources::IconImage image{size, size, {}, {}};
  for (std::size_t i = 0; i < image.palette.size(); ++i) {
    const auto level = static_cast<BYTE>(i * 17);
    image.palette[i] = RGBQUAD{level, static_cast<BYTE>(255 - level), 0x80, 0};
  }
  for (int y = 0; y < size; ++y) {
    std::string row;
    for (int x = 0; x < size; ++x) row += "0123456789abcdef"[(x + y) % 16];
    image.rows.push_back(row);
  }
  return image;
}

inline resources::Icon testIcon() {
  return {129, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), {testIconImage(32), testIconImage(16)}};
}

// The drawing area's test picture: a one-pixel magenta edge along its top
// row and left column, bright blocks of 32 x 32 inside (bright, so that
// the menu's dark text stands out against it on the screen).
constexpr std::uint32_t kEdge = 0xFF00FF;
inline std::uint32_t blockColour(int x, int y, bool blown) {
  static constexpr std::uint32_t colours[] = {0xFFFF80, 0x80FFFF, 0xC0FFC0, 0xFFC080};
  if (x == 0 || y == 0) return kEdge;
  return colours[(x / 32 + y / 32 + (blown ? 1 : 0)) % 4];
}

}  // namespace gtk_test
