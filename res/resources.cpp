// The program's resources: the main window's menu and icon.
#include "afxres.h"

#include "afx.h"
#include "resource.h"

namespace {

using resources::IconImage;
using resources::MenuItem;

constexpr WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

MenuItem command(const char* text, UINT id) { return {MenuItem::Kind::Command, text, id, {}}; }
MenuItem separator() { return {MenuItem::Kind::Separator, "", 0, {}}; }
MenuItem popup(const char* text, std::vector<MenuItem> items) {
  return {MenuItem::Kind::Popup, text, 0, std::move(items)};
}

resources::Menu mainMenu() {
  return {IDR_MAINFRAME,
          kGerman,
          {popup("&File", {command("&Open", ID_FILE_OPEN), separator(), command("E&xit", ID_APP_EXIT)}),
           command("&About", ID_ABOUT), command("Blown", ID_BLOWN), command("&Small", ID_SMALL)}};
}

// The classic 16-colour palette: 0 black, 4 navy, B yellow, F white.
constexpr std::array<RGBQUAD, 16> kPalette = {{
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
}};

// A strip of film with sprocket holes, a play triangle on its frame.
IconImage largeIcon() {
  return {32, 32, kPalette, {
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "0FF04444444444444444444444440FF0",
      "0FF04444444444444444444444440FF0",
      "00004444444444444444444444440000",
      "00004444444444444444444444440000",
      "000044444444B4444444444444440000",
      "000044444444BB444444444444440000",
      "000044444444BBB44444444444440000",
      "000044444444BBBB4444444444440000",
      "0FF044444444BBBBB444444444440FF0",
      "0FF044444444BBBBBB44444444440FF0",
      "000044444444BBBBBBB4444444440000",
      "000044444444BBBBBBBB444444440000",
      "000044444444BBBBBBBBB44444440000",
      "000044444444BBBBBBBBBB4444440000",
      "000044444444BBBBBBBBBB4444440000",
      "000044444444BBBBBBBBB44444440000",
      "0FF044444444BBBBBBBB444444440FF0",
      "0FF044444444BBBBBBB4444444440FF0",
      "000044444444BBBBBB44444444440000",
      "000044444444BBBBB444444444440000",
      "000044444444BBBB4444444444440000",
      "000044444444BBB44444444444440000",
      "000044444444BB444444444444440000",
      "000044444444B4444444444444440000",
      "0FF04444444444444444444444440FF0",
      "0FF04444444444444444444444440FF0",
      "00004444444444444444444444440000",
      "00004444444444444444444444440000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
  }};
}

IconImage smallIcon() {
  return {16, 16, kPalette, {
      "0000000000000000",
      "F0444444444444F0",
      "0044444444444400",
      "004444B444444400",
      "004444BB44444400",
      "F04444BBB44444F0",
      "004444BBBB444400",
      "004444BBBBB44400",
      "004444BBBBB44400",
      "F04444BBBB4444F0",
      "004444BBB4444400",
      "004444BB44444400",
      "004444B444444400",
      "F0444444444444F0",
      "0044444444444400",
      "0000000000000000",
  }};
}

}  // namespace

const resources::Table& resources::programResources() {
  static const resources::Table table{
      {mainMenu()},
      {},
      {{IDR_MAINFRAME, kGerman, {largeIcon(), smallIcon()}}},
      {},
  };
  return table;
}
