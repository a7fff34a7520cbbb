// Resources: menus, accelerator tables, dialog templates, icons and the
// version block, each with its id and language. The application's res/
// folder fills a table of them; the framework looks them up by id.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bitmap.h"
#include "win32.h"

constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD SUBLANG_GERMAN = 0x01;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
constexpr WORD MAKELANGID(WORD primary, WORD sub) { return WORD(sub << 10 | primary); }

constexpr int IDC_STATIC = -1;

// Dialog and control styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;

// Accelerator keys: `key` is a virtual-key code, a letter's upper-case
// character, a digit's character or a function key, with these modifiers.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
constexpr WORD VK_F1 = 0x70;  // VK_F1 + n - 1 is Fn, up to F12

// Version block: the operating system and the kind of file.
constexpr DWORD VOS__WINDOWS32 = 0x4;
constexpr DWORD VFT_APP = 0x1;

namespace resources {

struct MenuItem {
  enum class Kind { Command, Popup, Separator };
  Kind kind = Kind::Command;
  std::string text;  // "&File": the character after '&' is the access key
  UINT id = 0;       // commands only
  std::vector<MenuItem> items;  // popups only
};

struct Menu {
  UINT id;
  WORD language;
  std::vector<MenuItem> items;  // the menu bar, left to right
};

struct DialogControl {
  enum class Kind { PushButton, StaticText };
  Kind kind;
  int id;
  std::string text;  // line feeds split a static text's lines
  short x, y, cx, cy;  // dialog units
  DWORD style;
};

struct AcceleratorKey {
  BYTE fVirt;  // FVIRTKEY and any of FSHIFT, FCONTROL, FALT
  WORD key;
  WORD cmd;  // the command it issues, as its menu item would
};

struct Accelerators {
  UINT id;
  WORD language;
  std::vector<AcceleratorKey> keys;
};

struct Dialog {
  UINT id;
  WORD language;
  DWORD style;
  short x, y, cx, cy;  // dialog units; (0, 0) centres the dialog over its owner
  std::string caption;
  std::string fontName;
  WORD pointSize;
  std::vector<DialogControl> controls;
};

// A 16-colour icon image; each row is a string of hexadecimal palette
// indices, one character per pixel, top row first. The mask has a row of
// '0' and '1' for each: '1' where the icon is transparent and its colour
// does not count; no rows at all for an icon opaque throughout.
struct IconImage {
  int width;
  int height;
  std::array<RGBQUAD, 16> palette;
  std::vector<std::string> rows;
  std::vector<std::string> mask{};
};

struct Icon {
  UINT id;
  WORD language;
  std::vector<IconImage> images;
};

struct VersionInfo {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD fileFlagsMask;
  DWORD fileFlags;
  DWORD fileOS;
  DWORD fileType;
  DWORD fileSubtype;
  WORD stringLanguage;
  WORD codePage;
  std::vector<std::pair<std::string, std::string>> strings;  // name, value
  WORD language;
};

struct Table {
  std::vector<Menu> menus;
  std::vector<Dialog> dialogs;
  std::vector<Icon> icons;
  std::vector<VersionInfo> versions;
  std::vector<Accelerators> accelerators{};
};

// The program's resources, handed to the framework by its `main`. The
// application's res/ defines it; a test program that links the framework's
// `main` defines its own.
const Table& programResources();

}  // namespace resources
