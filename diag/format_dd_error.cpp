/*
 * Turns a DirectDraw result code into text for the user, in two layers. DDErrorText searches a
 * constant table and hands back a string literal; FormatDDError sets that text behind a source
 * name and a line number and copies the whole into a buffer shared by the program. That buffer is
 * the one piece of state here that changes, so DDErrorText depends on no earlier call, while each
 * FormatDDError call reuses the block that the previous report lies in, if the new report fits. A
 * caller that wants to keep a report copies it, as std::runtime_error does with its message.
 */
#include "format_dd_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddraw.h"

namespace {

// Pairs a code with its message. The text points to a string literal, so a row owns nothing and
// the table can be built at compile time.
struct Row {
  HRESULT code;
  const char* text;
};

// Shared by DDERR_OUTOFMEMORY and DDERR_OUTOFVIDEOMEMORY, so the message alone does not tell which
// of the two codes came back.
constexpr const char* kOutOfMemory = "DirectDraw does not have enough memory to perform the operation.";

// The texts are shown to users as they stand, quirks included.
constexpr Row kRows[] = {
    {DD_OK, "No error."},
    {DDERR_UNSUPPORTED, "Action not supported."},
    {DDERR_GENERIC, "Generic failure."},
    {DDERR_OUTOFMEMORY, kOutOfMemory},
    {DDERR_INVALIDPARAMS, "One or more of the parameters passed to the function are incorrect."},
    {DDERR_ALREADYINITIALIZED, "The object has been initialized already."},
    {DDERR_CANNOTATTACHSURFACE, "The surface cannot be attached to the surface that was asked for."},
    {DDERR_CANNOTDETACHSURFACE, "The surface cannot be detached from the surface that was asked for."},
    {DDERR_CURRENTLYNOTAVAIL, "The support asked for is not available at present."},
    {DDERR_EXCEPTION, "An exception occurred while the operation was being carried out."},
    {DDERR_HEIGHTALIGN, "Height of rectangle provided is not a multiple of reqd alignment."},
    {DDERR_INCOMPATIBLEPRIMARY, "The primary surface asked for does not match the primary surface that exists."},
    {DDERR_INVALIDCAPS, "One or more of the capability bits passed in are not valid."},
    {DDERR_INVALIDCLIPLIST, "The clip list provided is not supported by DirectDraw."},
    {DDERR_INVALIDMODE, "The display mode asked for is not supported by DirectDraw."},
    {DDERR_INVALIDOBJECT, "DirectDraw was given a pointer that is not a valid DirectDraw object."},
    {DDERR_INVALIDPIXELFORMAT, "The pixel format given is not valid."},
    {DDERR_INVALIDRECT, "The rectangle given is not valid."},
    {DDERR_LOCKEDSURFACES, "A surface that the operation needs is held locked, so nothing was done."},
    {DDERR_NO3D, "No 3D support is present."},
    {DDERR_NOALPHAHW, "Operation could not be carried out because there is no alpha accleration hardware present or available."},
    {DDERR_NOCLIPLIST, "There is no clip list available."},
    {DDERR_NOCOLORCONVHW, "Operation could not be carried out because there is no colour conversion hardware present or available."},
    {DDERR_NOCOOPERATIVELEVELSET, "Create function called without DirectDraw object method SetCooperativeLevel being called."},
    {DDERR_NOCOLORKEY, "Surface doesn't currently have a color key"},
    {DDERR_NOCOLORKEYHW, "Operation could not be carried out because the hardware does not support a destination colour key."},
    {DDERR_NOEXCLUSIVEMODE, "The operation needs exclusive mode, which the application does not have."},
    {DDERR_NOFLIPHW, "The hardware cannot flip visible surfaces."},
    {DDERR_NOGDI, "No GDI is present."},
    {DDERR_NOMIRRORHW, "Operation could not be carried out because there is no hardware present or available."},
    {DDERR_NOTFOUND, "The item asked for was not found."},
    {DDERR_NOOVERLAYHW, "The display hardware offers no overlay, or none that is free."},
    {DDERR_NORASTEROPHW, "Operation could not be carried out because there is no raster operation hardware for it present or available."},
    {DDERR_NOROTATIONHW, "The display hardware cannot turn a picture, which the operation asks for."},
    {DDERR_NOSTRETCHHW, "Operation could not be carried out because the hardware cannot stretch."},
    {DDERR_NOT4BITCOLOR, "The operation needs a 4 bit colour palette, which the surface does not have."},
    {DDERR_NOT4BITCOLORINDEX, "The operation needs a 4 bit colour index palette, which the surface does not have."},
    {DDERR_NOT8BITCOLOR, "The operation needs 8 bit colour, which the surface is not in."},
    {DDERR_NOTEXTUREHW, "The display hardware cannot map textures, which the operation asks for."},
    {DDERR_NOVSYNCHW, "Operation could not be carried out because the hardware cannot synchronise with the vertical blank."},
    {DDERR_NOZBUFFERHW, "Operation could not be carried out because the hardware cannot blit to or from a z-buffer."},
    {DDERR_NOZOVERLAYHW, "Overlays cannot be layered by their z order because the hardware does not support it."},
    {DDERR_OUTOFCAPS, "The hardware that the operation needs has already been taken."},
    {DDERR_OUTOFVIDEOMEMORY, kOutOfMemory},
    {DDERR_OVERLAYCANTCLIP, "The hardware cannot clip overlays."},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, "Can only have ony color key active at one time for overlays."},
    {DDERR_PALETTEBUSY, "The palette is refused because another thread holds it locked."},
    {DDERR_COLORKEYNOTSET, "No source colour key was given for this operation."},
    {DDERR_SURFACEALREADYATTACHED, "The surface is attached already to the surface it is being attached to."},
    {DDERR_SURFACEALREADYDEPENDENT, "The surface already depends on the surface it is being made to depend on."},
    {DDERR_SURFACEBUSY, "The surface is refused because another thread holds it locked."},
    {DDERR_SURFACEISOBSCURED, "The surface is refused because it is obscured."},
    {DDERR_SURFACELOST, "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object representing this surface should have Restore called on it."},
    {DDERR_SURFACENOTATTACHED, "The surface asked for is not attached."},
    {DDERR_TOOBIGHEIGHT, "Height requested by DirectDraw is Too large."},
    {DDERR_TOOBIGSIZE, "The size asked for is too large, though its height and width each are acceptable."},
    {DDERR_TOOBIGWIDTH, "Width requested by DirectDraw is too large."},
    {DDERR_UNSUPPORTEDFORMAT, "The FOURCC format asked for is not supported by DirectDraw."},
    {DDERR_UNSUPPORTEDMASK, "The bit mask in the pixel format asked for is not supported by DirectDraw."},
    {DDERR_VERTICALBLANKINPROGRESS, "A vertical blank is in progress."},
    {DDERR_WASSTILLDRAWING, "Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete."},
    {DDERR_XALIGN, "The rectangle given is not aligned horizontally on the boundary required."},
    {DDERR_INVALIDDIRECTDRAWGUID, "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver identifier."},
    {DDERR_DIRECTDRAWALREADYCREATED, "A DirectDraw object representing this driver has already been created for this process."},
    {DDERR_NODIRECTDRAWHW, "A hardware-only DirectDraw object creation was attempted but the driver did not support any hardware."},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "This process already has created a primary surface."},
    {DDERR_NOEMULATION, "No software emulation is available."},
    {DDERR_REGIONTOOSMALL, "The region passed to the clipper's GetClipList is too small."},
    {DDERR_CLIPPERISUSINGHWND, "An attempt was made to set a cliplist for a clipper object that is already monitoring an hwnd."},
    {DDERR_NOCLIPPERATTACHED, "No clipper object attached to surface object."},
    {DDERR_NOHWND, "Clipper notification needs an HWND, or no HWND was set as the cooperative level's HWND before."},
    {DDERR_HWNDSUBCLASSED, "HWND used by DirectDraw CooperativeLevel has been subclaSsed, this prevents DirectDraw from restoring state."},
    {DDERR_HWNDALREADYSET, "The CooperativeLevel HWND has already been set. It can not be reset while the process has surfaces or palettes created."},
    {DDERR_NOPALETTEATTACHED, "No palette object is attached to this surface."},
    {DDERR_NOPALETTEHW, "The hardware does not support palettes of 16 or 256 colours."},
    {DDERR_BLTFASTCANTCLIP, "strcpy(szHelp, if a clipper object is attached to the source surface passed into a BltFast call."},
    {DDERR_NOBLTHW, "No blitting hardware is present."},
    {DDERR_NODDROPSHW, "No hardware for DirectDraw raster operations is present."},
    {DDERR_OVERLAYNOTVISIBLE, "strcpy(szHelp,ed when GetOverlayPosition is called on a hidden overlay."},
    {DDERR_NOOVERLAYDEST, "strcpy(szHelp,ed when GetOverlayPosition is called on an overlay that UpdateOverlay has never been called on to establish a destination."},
    {DDERR_INVALIDPOSITION, "strcpy(szHelp,ed when the position of the overlay on the destination is no longer legal for that destination."},
    {DDERR_NOTAOVERLAYSURFACE, "strcpy(szHelp,ed when an overlay member is called for a non-overlay surface."},
    {DDERR_EXCLUSIVEMODEALREADYSET, "The cooperative level was to be set while exclusive mode was set already."},
    {DDERR_NOTFLIPPABLE, "A surface that cannot be flipped was to be flipped."},
    {DDERR_CANTDUPLICATE, "Can't duplicate primary & 3D surfaces, or surfaces that are implicitly created."},
    {DDERR_NOTLOCKED, "Surface was not locked.  An attempt to unlock a surface that was not locked at all, or by this process, has been attempted."},
    {DDERR_CANTCREATEDC, "No more device contexts can be created."},
    {DDERR_NODC, "No device context was ever created for this surface."},
    {DDERR_WRONGMODE, "The surface cannot be restored because it was created in another display mode."},
    {DDERR_IMPLICITLYCREATED, "The surface cannot be restored because it was created implicitly."},
    {DDERR_NOTPALETTIZED, "The surface in use is not a palettised surface."},
};
// A row added or lost by accident stops the build here, and an intended change has to bring the
// number along. The check covers the count alone: of two rows with the same code, the search would
// use the upper one.
static_assert(std::size(kRows) == 91);

// The header quotes this wording as part of the contract, so the two change together.
constexpr const char* kUnrecognized = "Unrecognized error value.";

}  // namespace

// Compares the code with the rows from the top and stops at the first match. The whole value has
// to be equal: DD_OK gives "No error.", but another success code such as S_FALSE (1) has no row
// and gives the fallback text. The result is never null and points to a literal, so the caller
// neither frees it nor has to copy it.
const char* DDErrorText(HRESULT result) {
  const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                [result](const Row& r) { return r.code == result; });
  // The end of the table means that no row matched, and must not be dereferenced.
  return row != std::end(kRows) ? row->text : kUnrecognized;
}

namespace {

// The report buffer. A report that does not fit goes into a new block at
// least twice as large; the old block is kept, never freed, so that every
// pointer returned stays readable for the life of the program (one from
// before a growth reads the report it was given). The blocks kept add up
// to less than the one in use. Made once and never destroyed, so that the
// blocks outlive every static object that may hold a report.
class ReportBuffer {
 public:
  // The block is first allocated when the first report is made, not at program start, so a report
  // made while static objects are still being constructed finds a finished buffer.
  static ReportBuffer& Instance() {
    // The language guards this one initialization against concurrent first calls. Nothing guards
    // Hold after it, which is why the calls have to come from one thread.
    static ReportBuffer* const buffer = new ReportBuffer;
    return *buffer;
  }

  // Copies the report into the block in use and returns that block's address. Two reports that fit
  // the same block therefore return the same pointer, and the later text replaces the earlier.
  const char* Hold(const std::string& report) {
    // The 1 is for the terminating zero. With 1024 bytes a report of 1023 characters still fits,
    // since 1024 > 1024 is false; one of 1024 characters needs 1025 bytes and makes the buffer
    // grow.
    if (report.size() + 1 > m_nCapacity) Grow(report.size() + 1);
    // Fetched after the possible growth, because Grow changes which block is last.
    char* pText = m_blocks.back().get();
    // Copies the terminator too, so nothing left from a longer earlier report can show behind a
    // shorter one.
    std::memcpy(pText, report.c_str(), report.size() + 1);
    return pText;
  }

 private:
  static constexpr std::size_t kFirstBlock = 1024;

  // Allocates at once, so that Hold can rely on m_blocks having a last element.
  ReportBuffer() { Grow(kFirstBlock); }

  // Appends a larger block and makes it the one in use. The old contents are not carried over,
  // since Hold writes a complete report right afterwards.
  void Grow(std::size_t nNeeded) {
    // Doubling decides for moderate reports, the need itself for very long ones. From 1024 bytes,
    // a need of 1501 gives max(1501, 2048) = 2048, and a need of 5001 gives 5001. In the
    // constructor the capacity is still 0, so the first block gets exactly kFirstBlock bytes.
    m_nCapacity = std::max(nNeeded, 2 * m_nCapacity);
    // When the vector reallocates, it moves the unique_ptrs and not the character arrays, so
    // addresses handed out before stay valid.
    m_blocks.push_back(std::make_unique<char[]>(m_nCapacity));
  }

  std::vector<std::unique_ptr<char[]>> m_blocks;  // the one in use last
  // The size in bytes of the last block, terminator included; the sizes of the older blocks are
  // not recorded, as they are never written again.
  std::size_t m_nCapacity = 0;
};

}  // namespace

// The arguments DDERR_NOGDI, "DDFramw" and 139 give "Datei: DDFramw Zeile 139 DDFehler: No GDI is
// present." and a line feed: 54 characters, so 55 bytes of the block. `file` must be a
// zero-terminated string and not null, because append reads it up to its terminator.
const char* FormatDDError(HRESULT result, const char* file, int line) {
  // The report is put together in a string of its own before the shared block is touched, so
  // `file` may even point to the text of an earlier report.
  std::string report = "Datei: ";
  report.append(file).append(" Zeile ").append(std::to_string(line));
  report.append(" DDFehler: ").append(DDErrorText(result)).append("\n");
  // The string ends with this function; the pointer returned is to the copy in the shared block.
  return ReportBuffer::Instance().Hold(report);
}
