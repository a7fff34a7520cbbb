// Reading and checking the formats that callers pass as BITMAPINFOHEADERs.
#pragma once

#include <cstddef>
#include <optional>

#include "bitmap.h"
#include "platform/vcm/codec_driver.h"

namespace platform::vcm {

// The most codec extra data a format may carry after its 40-byte header.
constexpr DWORD kMaxExtraData = 1u << 20;

// A compression or handler fourcc with the names of uncompressed DIBs
// ('DIB ', 'RAW ', 'RGB ', in either case) read as BI_RGB.
DWORD canonicalCompression(DWORD fourcc);

// Null when the header is too short, its size is not a picture size the
// manager accepts, or its colour table cannot be.
std::optional<InputFormat> readInputFormat(const BITMAPINFOHEADER* header);

// Null unless it is one of the bottom-up RGB DIBs of OutputLayout, of an
// accepted size, whose picture fits in its biSizeImage.
std::optional<OutputFormat> readOutputFormat(const BITMAPINFOHEADER* header);

// Whether `out` is a picture of the input's size.
bool sameSize(const InputFormat& in, const OutputFormat& out);

// The largest compressed frame accepted for a picture: twice its size at 32
// bits per pixel, and room for headers. No codec needs more; a larger size
// is a broken format, and copying it would only waste memory.
std::size_t maxFrameBytes(const InputFormat& in);

}  // namespace platform::vcm
