// The program's resources: the main window's menu, accelerators and icon,
// the About box and the version block.
#include "afxres.h"

#include "afx.h"
#include "resource.h"

namespace {

using resources::DialogControl;
using resources::IconImage;
using resources::MenuItem;

// The language that the menu, dialog, icon, accelerators and version block are filed under. It is
// only a tag: the captions themselves are English. Only the strings inside the version block use
// US English instead.
constexpr WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
// Code page 1200 is UTF-16. In hexadecimal it is 4B0, so with US English (0409) it makes the pair
// that version resources write as 040904B0.
constexpr WORD kUnicode = 1200;

// An ampersand in the text underlines the letter after it and makes that the item's Alt key:
// "E&xit" answers to x.
MenuItem command(const char* text, UINT id) { return {MenuItem::Kind::Command, text, id, {}}; }
MenuItem separator() { return {MenuItem::Kind::Separator, "", 0, {}}; }
// A popup only opens its list and sends no command, hence id 0; the items are taken by value and
// moved in.
MenuItem popup(const char* text, std::vector<MenuItem> items) {
  return {MenuItem::Kind::Popup, text, 0, std::move(items)};
}

// IDR_MAINFRAME also names the accelerator table and the icon; resources are looked up by type and
// id together, so the three don't collide. About, Blown and Small stand on the bar itself, outside
// any popup, so one click sends their command.
resources::Menu mainMenu() {
  return {IDR_MAINFRAME,
          kGerman,
          {popup("&File", {command("&Open", ID_FILE_OPEN), separator(), command("E&xit", ID_APP_EXIT)}),
           command("&About", ID_ABOUT), command("Blown", ID_BLOWN), command("&Small", ID_SMALL)}};
}

// Ctrl+O and Ctrl+Q, as desktop programs have them.
resources::Accelerators mainAccelerators() {
  // With FVIRTKEY the key is a virtual key code, which for letters is the capital's character
  // code. The letters must stay capitals: 'o' is 0x6F, the keypad's divide key, and 'q' is 0x71,
  // F2. The ids are those of the menu's Open and Exit, so key and menu item send the same command.
  return {IDR_MAINFRAME,
          kGerman,
          {{FVIRTKEY | FCONTROL, 'O', WORD(ID_FILE_OPEN)}, {FVIRTKEY | FCONTROL, 'Q', WORD(ID_APP_EXIT)}}};
}

// The classic 16-colour palette: 0 black, 4 navy, B yellow, F white.
constexpr std::array<RGBQUAD, 16> kPalette = {{
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
}};

// A strip of film with a play triangle on its frame; its sprocket holes
// (white, '1' in the mask) are transparent.
IconImage largeIcon() {
  // The first list holds colours, one hexadecimal digit per pixel as an index into kPalette; the
  // second is the mask. Both need 32 rows of 32 characters. A hole is drawn in both, as F in the
  // colours and 1 in the mask, so moving one means editing both lists: the first pair of holes is
  // in rows 2 and 3, columns 1, 2, 29 and 30, counted from 0.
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
  }, {
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "01100000000000000000000000000110",
      "01100000000000000000000000000110",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "01100000000000000000000000000110",
      "01100000000000000000000000000110",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "01100000000000000000000000000110",
      "01100000000000000000000000000110",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "01100000000000000000000000000110",
      "01100000000000000000000000000110",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
      "00000000000000000000000000000000",
  }};
}

// A drawing of its own rather than a reduction of the large one, with holes a single pixel in
// size, in rows 1, 5, 9 and 13, columns 0 and 14 of both lists.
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
  }, {
      "0000000000000000",
      "1000000000000010",
      "0000000000000000",
      "0000000000000000",
      "0000000000000000",
      "1000000000000010",
      "0000000000000000",
      "0000000000000000",
      "0000000000000000",
      "1000000000000010",
      "0000000000000000",
      "0000000000000000",
      "0000000000000000",
      "1000000000000010",
      "0000000000000000",
      "0000000000000000",
  }};
}

// DS_SETFONT says that the dialog template carries a typeface and point size; without it the font
// given in aboutBox would not belong in the template.
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Pins the combined bits at compile time, so a changed flag or a differing constant in the headers
// stops the build: 0x80000000 + 0xC00000 + 0x80000 + 0x80 + 0x40.
static_assert(kAboutStyle == 0x80C800C0u);
constexpr DWORD kOkStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
static_assert(kOkStyle == 0x50010001u);
// SS_CENTER and BS_DEFPUSHBUTTON are both 1; the low bits of a style mean what the control's class
// makes of them. Against the button's style, only WS_GROUP (0x20000) is added.
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | SS_CENTER;
static_assert(kTextStyle == 0x50030001u);

// Six centred lines; the blanks at their ends and starts belong to them.
constexpr const char* kAboutText =
    "Example Application \n"
    " \n"
    "How to play True - and  Hicolor AVI's via a DirectDrawSurface  and a DirectSoundBuffer \n"
    "\n"
    " by the avishow developers\n"
    " see README.md in the avishow sources";

// Positions and sizes are in dialog units, which scale with the font, so another font resizes the
// whole box. The text ends at 10 + 73 = 83, above the button at 95. A line of text takes about 8
// units, which leaves room for nine lines: the six of kAboutText and the wrapping of its long
// third one.
resources::Dialog aboutBox() {
  return {IDD_ABOUTBOX, kGerman, kAboutStyle, 0, 0, 192, 121, "About", "MS Sans Serif", 8,
          {{DialogControl::Kind::PushButton, IDOK, "OK", 75, 95, 50, 14, kOkStyle},
           {DialogControl::Kind::StaticText, IDC_STATIC, kAboutText, 10, 10, 165, 73, kTextStyle}}};
}

// The version stands here four times, twice as numbers and twice as strings, and nothing ties them
// together: change all four at once. The strings are in US English, while the closing kGerman
// files the block itself with the other resources.
resources::VersionInfo versionBlock() {
  return {{1, 0, 0, 1},
          {1, 0, 0, 1},
          0x3F,
          0,
          VOS__WINDOWS32,
          VFT_APP,
          0,
          kUsEnglish,
          kUnicode,
          {{"CompanyName", ""},
           {"FileDescription", "avishow: plays AVI files with their sound"},
           {"FileVersion", "1, 0, 0, 1"},
           {"InternalName", "avishow"},
           {"LegalCopyright", "Copyright (C) the avishow developers"},
           {"LegalTrademarks", ""},
           {"OriginalFilename", "avishow"},
           {"ProductName", "avishow"},
           {"ProductVersion", "1, 0, 0, 1"}},
          kGerman};
}

}  // namespace

const resources::Table& resources::programResources() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. Initialisation of a local static is thread-safe, and it doesn't depend on the order
  // in which other files' globals are set up. Both icon sizes go under one id, as two images of
  // the same icon.
  static const resources::Table table{
      {mainMenu()},
      {aboutBox()},
      {{IDR_MAINFRAME, kGerman, {largeIcon(), smallIcon()}}},
      {versionBlock()},
      {mainAccelerators()},
  };
  return table;
}
