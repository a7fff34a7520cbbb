/*
 * Checks the texts for DirectDraw result codes and the one-line report built around them.
 * DDErrorText turns a code into a fixed text or the default, and FormatDDError puts that text
 * after a file name and line number in a buffer that later calls reuse. The first tests pin the
 * wording literally; later ones take some expected texts from DDErrorText itself and so rely on
 * them. The last tests cover how long a returned report pointer stays good.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ddraw.h"
#include "format_dd_error.h"

namespace {

// Builds a failure code from its number: 0x8876 in the upper half holds the severity bit and the
// DirectDraw facility, and n fills the lower half. For n = 222 (0xDE) the result is 0x887600DE.
// The sum is unsigned because the value lies beyond the positive range of a 32-bit signed HRESULT.
constexpr HRESULT ddResult(int n) { return HRESULT(0x88760000u + unsigned(n)); }

// Every code with a row of its own, by its number in the DirectDraw facility.
const int kFacilityRows[] = {
    5,   10,  20,  40,  55,  90,  95,  100, 110, 120, 130, 145, 150, 160, 170, 180, 205, 210,
    212, 215, 220, 225, 230, 240, 250, 255, 260, 280, 290, 310, 316, 317, 320, 330, 335, 340,
    350, 360, 380, 382, 384, 387, 400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 510, 520,
    537, 540, 560, 561, 562, 563, 564, 565, 566, 567, 568, 569, 570, 571, 572, 573, 574, 575,
    576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586, 587, 588, 589};

}  // namespace

// The texts are compared literally, spelling and spacing included, so an edit to one of them has
// to be made in this table as well.
TEST(DDErrorText, FixedTextsStandCharacterForCharacter) {
  const struct {
    HRESULT code;
    const char* text;
  } cases[] = {
      {DD_OK, "No error."},
      {E_FAIL, "Generic failure."},
      {E_INVALIDARG, "One or more of the parameters passed to the function are incorrect."},
      {E_NOTIMPL, "Action not supported."},
      {E_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
      {DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough memory to perform the operation."},
      {DDERR_BLTFASTCANTCLIP, "strcpy(szHelp, if a clipper object is attached to the source surface passed into a BltFast call."},
      {DDERR_OVERLAYNOTVISIBLE, "strcpy(szHelp,ed when GetOverlayPosition is called on a hidden overlay."},
      {DDERR_NOOVERLAYDEST, "strcpy(szHelp,ed when GetOverlayPosition is called on an overlay that UpdateOverlay has never been called on to establish a destination."},
      {DDERR_INVALIDPOSITION, "strcpy(szHelp,ed when the position of the overlay on the destination is no longer legal for that destination."},
      {DDERR_NOTAOVERLAYSURFACE, "strcpy(szHelp,ed when an overlay member is called for a non-overlay surface."},
      {DDERR_HWNDSUBCLASSED, "HWND used by DirectDraw CooperativeLevel has been subclaSsed, this prevents DirectDraw from restoring state."},
      {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, "Can only have ony color key active at one time for overlays."},
      {DDERR_NOALPHAHW, "Operation could not be carried out because there is no alpha accleration hardware present or available."},
      {DDERR_WASSTILLDRAWING, "Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete."},
      {DDERR_TOOBIGHEIGHT, "Height requested by DirectDraw is Too large."},
      {DDERR_TOOBIGWIDTH, "Width requested by DirectDraw is too large."},
      {DDERR_HEIGHTALIGN, "Height of rectangle provided is not a multiple of reqd alignment."},
      {DDERR_CANTDUPLICATE, "Can't duplicate primary & 3D surfaces, or surfaces that are implicitly created."},
      {DDERR_NOCOLORKEY, "Surface doesn't currently have a color key"},
      {DDERR_NOTLOCKED, "Surface was not locked.  An attempt to unlock a surface that was not locked at all, or by this process, has been attempted."},
      {DDERR_NOMIRRORHW, "Operation could not be carried out because there is no hardware present or available."},
      {DDERR_SURFACELOST, "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object representing this surface should have Restore called on it."},
      {DDERR_INVALIDDIRECTDRAWGUID, "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver identifier."},
      {DDERR_DIRECTDRAWALREADYCREATED, "A DirectDraw object representing this driver has already been created for this process."},
      {DDERR_NODIRECTDRAWHW, "A hardware-only DirectDraw object creation was attempted but the driver did not support any hardware."},
      {DDERR_PRIMARYSURFACEALREADYEXISTS, "This process already has created a primary surface."},
      {DDERR_NOCOOPERATIVELEVELSET, "Create function called without DirectDraw object method SetCooperativeLevel being called."},
      {DDERR_HWNDALREADYSET, "The CooperativeLevel HWND has already been set. It can not be reset while the process has surfaces or palettes created."},
      {DDERR_CLIPPERISUSINGHWND, "An attempt was made to set a cliplist for a clipper object that is already monitoring an hwnd."},
      {DDERR_NOCLIPPERATTACHED, "No clipper object attached to surface object."},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(DDErrorText(c.code), c.text) << "code 0x" << std::hex << c.code;
  }
}

TEST(DDErrorText, EveryRowHasItsOwnTextOfBoundedLength) {
  // Counts how many codes lead to each text, which exposes a row that was given its neighbour's
  // text by mistake.
  std::map<std::string, int> uses;
  for (int n : kFacilityRows) {
    const std::string text = DDErrorText(ddResult(n));
    EXPECT_NE(text, "Unrecognized error value.") << "n = " << n;
    EXPECT_LE(text.size(), 164u) << "n = " << n;
    // FormatDDError ends the report with its own newline, so a text with a line break would split
    // the report in two.
    EXPECT_EQ(text.find('\n'), std::string::npos) << "n = " << n;
    ++uses[text];
  }
  // These five codes lie outside the DirectDraw facility, so ddResult cannot produce them and they
  // are counted separately.
  for (HRESULT code : {DD_OK, E_FAIL, E_INVALIDARG, E_NOTIMPL, E_OUTOFMEMORY}) {
    ++uses[DDErrorText(code)];
  }
  for (const auto& [text, count] : uses) {
    // One text is shared on purpose: E_OUTOFMEMORY and DDERR_OUTOFVIDEOMEMORY, the row numbered
    // 380, both report a lack of memory. Its count is therefore 2, and that of each other text is
    // 1.
    const bool shared = text == DDErrorText(DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(count, shared ? 2 : 1) << text;
  }
  // Shows that the bound of 164 used above is actually reached. The length check in the last test
  // of this file also builds on this number.
  EXPECT_EQ(strlen(DDErrorText(DDERR_SURFACELOST)), 164u) << "the longest text";
}

TEST(DDErrorText, CodesWithoutARowGetTheDefault) {
  // The unlisted numbers lie just outside or between rows: 1 is below the first row, 6 falls
  // between 5 and 10, and 590 follows the last. The final two use 10 and 5, which do have rows,
  // under a different upper half, so a lookup that compared just the low 16 bits would fail here.
  const HRESULT cases[] = {
      ddResult(222),  // no-DirectDraw-support: published, but without a row
      ddResult(435),  // cannot-lock-surface: likewise
      ddResult(1), ddResult(6), ddResult(590),
      1,                            // a success code other than 0
      HRESULT(0x88780000u + 10),    // another facility
      HRESULT(0x08760000u + 5),     // the right number without the severity bit
  };
  for (HRESULT code : cases) {
    EXPECT_STREQ(DDErrorText(code), "Unrecognized error value.") << "code 0x" << std::hex << code;
  }
}

TEST(FormatDDError, BuildsTheReportLine) {
  // The cases cover a listed code, the default text with a negative line, an empty file name,
  // which leaves two spaces in a row, and the smallest int. That last number is written as a
  // subtraction because 2147483648 does not fit in an int.
  const struct {
    HRESULT code;
    const char* file;
    int line;
    std::string report;
  } cases[] = {
      {DDERR_PRIMARYSURFACEALREADYEXISTS, "DDFramw", 157,
       "Datei: DDFramw Zeile 157 DDFehler: This process already has created a primary surface.\n"},
      {ddResult(222), "x.cpp", -42, "Datei: x.cpp Zeile -42 DDFehler: Unrecognized error value.\n"},
      {DD_OK, "", 0, "Datei:  Zeile 0 DDFehler: No error.\n"},
      {DDERR_INVALIDRECT, "a", -2147483647 - 1,
       std::string("Datei: a Zeile -2147483648 DDFehler: ") + DDErrorText(DDERR_INVALIDRECT) + "\n"},
  };
  for (const auto& c : cases) {
    // The expected report is a std::string, so this compares characters. With two plain char
    // pointers EXPECT_EQ would compare addresses.
    EXPECT_EQ(FormatDDError(c.code, c.file, c.line), c.report) << "line " << c.line;
  }
}

TEST(FormatDDError, NeverCutsALongReportShort) {
  const std::string path(5000, 'p');
  // The report comes to 5193 characters: 5000 of path, 26 of fixed wording, 3 digits and 164 of
  // text. The file name comes first, so a fixed-size buffer would lose the line number and the
  // error text.
  const std::string expected = "Datei: " + path + " Zeile 165 DDFehler: " +
                               DDErrorText(DDERR_SURFACELOST) + "\n";
  EXPECT_EQ(FormatDDError(DDERR_SURFACELOST, path.c_str(), 165), expected);
}

TEST(FormatDDError, ASecondCallOverwritesTheFirstReport) {
  const char* first = FormatDDError(DDERR_GENERIC, "DDFramw", 139);
  const char* second = FormatDDError(DDERR_INVALIDPARAMS, "DDFramw", 145);
  // Both sides are char pointers, so this compares addresses. A caller that needs a report after
  // the next call must copy it.
  EXPECT_EQ(first, second) << "one report buffer";
  // Read through the first pointer, the buffer now holds the second report.
  EXPECT_STREQ(first,
               "Datei: DDFramw Zeile 145 DDFehler: One or more of the parameters passed to the "
               "function are incorrect.\n");
}

TEST(FormatDDError, EveryPointerReturnedStaysReadableWhenTheBufferGrows) {
  // Both paths are far longer than those in the other tests, so the buffer has to grow here
  // whichever tests ran before.
  const std::string longPath(100000, 'l'), longerPath(1000000, 'L');
  // A copy of the characters, taken to compare with what the pointer from the identical next call
  // still shows after the buffer has grown.
  const std::string first = FormatDDError(DDERR_GENERIC, "DDFramw", 139);
  const char* keptFirst = FormatDDError(DDERR_GENERIC, "DDFramw", 139);
  const char* keptLong = FormatDDError(DDERR_INVALIDRECT, longPath.c_str(), 145);
  // Copied before the next call, which may replace what keptLong points to.
  const std::string afterLong = keptLong;
  const char* keptLonger = FormatDDError(DDERR_SURFACELOST, longerPath.c_str(), 157);
  // Growth must leave the old storage allocated and unchanged; if it were freed or moved, these
  // two comparisons would read released memory.
  EXPECT_EQ(keptFirst, first) << "the report before the buffer grew";
  EXPECT_EQ(keptLong, afterLong) << "the report before it grew again";
  // The 26 are the fixed characters: 7 in "Datei: ", 7 in " Zeile ", 11 in " DDFehler: " and the
  // newline. Then come 3 digits of 157 and the 164 of the text, 1000193 in all.
  EXPECT_EQ(std::strlen(keptLonger), longerPath.size() + 26 + 3 + 164) << "the last report, whole";
}
