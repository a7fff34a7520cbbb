// Video decompressors: find one that turns a stream's format into a picture
// format, and decompress frames through it.
//
// Formats are passed as a BITMAPINFOHEADER at the start of a block:
//  - the input block holds biSize bytes (a header of 40 bytes followed by
//    the codec's extra data) and then the colour table: biClrUsed entries,
//    or 2^biBitCount when that is 0 and biBitCount is at most 8; or, for
//    BI_BITFIELDS of more bits, the three masks, which lie at bytes 40 to 51
//    inside a header of 52 bytes or more and follow a shorter one. Its
//    biSizeImage is the size of the frame that ICDecompress is given.
//  - pictures are at most 16384 pixels wide and high and 8192 × 4320 in area.
//  - the output block is laid out as a BITMAPV4HEADER: the masks sit at bytes
//    40 to 51 and are read when biCompression is BI_BITFIELDS. Pictures are
//    bottom-up DIBs, rows 4-byte aligned, in biSizeImage bytes at most.
#pragma once

#include <cstdint>

#include "bitmap.h"
#include "win32.h"

struct HIC__;
using HIC = HIC__*;  // an open decompressor; null is none
using LRESULT = std::intptr_t;

constexpr DWORD ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');
constexpr WORD ICMODE_DECOMPRESS = 2;

// ICSendMessage(hic, ICM_DECOMPRESS_QUERY, in, out): ICERR_OK when the
// decompressor turns `in` into `out` (out 0: into any picture it produces).
constexpr UINT ICM_DECOMPRESS_QUERY = 0x400B;
// ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, in, out): sets up decompression;
// a second BEGIN replaces the first.
constexpr UINT ICM_DECOMPRESS_BEGIN = 0x400C;
// ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0): ends what BEGIN set up.
constexpr UINT ICM_DECOMPRESS_END = 0x400E;
// ICSendMessage(hic, ICM_DECOMPRESS_SET_PERIOD, microseconds, 0): this
// program's own message, ICERR_OK. The stream's frame period, sent before
// its first frame: a decompressor whose first frame takes more than half of
// it to decode decodes on several threads from then on, over later BEGINs
// too, and so holds back more pictures. 0 (the default): one thread.
constexpr UINT ICM_DECOMPRESS_SET_PERIOD = 0x4100;

constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_DONTDRAW = 1;     // nothing to draw: the call made no new picture
constexpr LRESULT ICERR_BADHANDLE = -1;    // not an open decompressor
constexpr LRESULT ICERR_BADPARAM = -2;     // a pointer that must be given is null
constexpr LRESULT ICERR_UNSUPPORTED = -3;  // an unknown message
constexpr LRESULT ICERR_BADFORMAT = -4;    // the formats are refused, or differ from BEGIN's
constexpr LRESULT ICERR_BADFLAGS = -5;     // a flag that ICDecompress does not know
constexpr LRESULT ICERR_NOTBEGUN = -6;     // no BEGIN is in effect
constexpr LRESULT ICERR_BADSIZE = -7;      // the frame is larger than any frame of its picture
constexpr LRESULT ICERR_BADFRAME = -8;     // the frame did not decode; the picture is unchanged
constexpr LRESULT ICERR_INTERNAL = -9;     // the decoder could not be set up

// The first installed decompressor, asking the one that fccHandler names
// before the others, that turns `in` into `out` (out null: into anything).
// Only ICTYPE_VIDEO and ICMODE_DECOMPRESS are offered.
HIC ICLocate(DWORD fccType, DWORD fccHandler, LPBITMAPINFOHEADER in, LPBITMAPINFOHEADER out,
             WORD mode);
LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR p1, DWORD_PTR p2);
// ICDecompress's one flag: the stream has ended, and the call carries no
// frame (in->biSizeImage 0, data may be null) but asks for the next picture
// that the decompressor holds back: ICERR_OK with it in `bits`, or
// ICERR_DONTDRAW once none is left. The frame after a drain begins the
// stream anew (a key frame): what was still held back is let go.
constexpr DWORD ICDECOMPRESS_DRAIN = 0x00000100;

// Decodes the frame of in->biSizeImage bytes at `data` into `bits`, with the
// formats of BEGIN; a palettised input's colour table may change from frame
// to frame and applies to the frame it comes with. ICERR_OK: a new picture
// is in `bits`. ICERR_DONTDRAW: the call made no picture and left `bits` as
// they were: a frame of 0 bytes (a dropped frame), or one that the decoder
// holds back for now (reordered B-frames: the pictures come out in display
// order, as many frames late as the decoder holds back). flags: 0, or
// ICDECOMPRESS_DRAIN (ICERR_BADPARAM with a frame of bytes).
LRESULT ICDecompress(HIC hic, DWORD flags, LPBITMAPINFOHEADER in, LPVOID data,
                     LPBITMAPINFOHEADER out, LPVOID bits);
// Ends decompression if it was begun, and closes the handle.
LRESULT ICClose(HIC hic);

// What ICGetInfo tells of an open decompressor; the names end with a 0.
struct ICINFO {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwVersion;
  DWORD dwVersionICM;
  WCHAR szName[16];          // short: the driver's name
  WCHAR szDescription[128];  // long: the driver's name too
  WCHAR szDriver[128];       // empty: no driver file lies behind it
};
// Fills up to cb bytes of *info; the bytes filled, 0 for a handle that is not open.
LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD cb);
