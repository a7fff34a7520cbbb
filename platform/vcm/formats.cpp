/*
 * Turns the header blocks that callers pass into checked InputFormat and OutputFormat values, or
 * into nothing when a rule is broken. The two readers share the size limits but treat masks
 * differently: an input's may follow its header, while an output's are read at byte 40. No state
 * is kept here. The spans of an InputFormat still point into the caller's block, so code that
 * keeps one beyond the call has to clear them first.
 */
#include "platform/vcm/formats.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace platform::vcm {
namespace {

constexpr DWORD kHeaderBytes = sizeof(BITMAPINFOHEADER);
// A header this long holds the masks at bytes 40 to 51.
constexpr DWORD kHeaderHoldingMasks = kHeaderBytes + 12;

std::array<DWORD, 3> masksAt(const BITMAPINFOHEADER* header, DWORD offset) {
  std::array<DWORD, 3> masks;
  std::memcpy(masks.data(), reinterpret_cast<const BYTE*>(header) + offset, sizeof masks);
  return masks;
}

// An input's masks lie inside its header when that is long enough to hold
// them, else they follow it as its colour table.
std::array<DWORD, 3> inputMasks(const BITMAPINFOHEADER* header) {
  // With a biSize of 44 the masks start at byte 44, after the header; with 52 or more they start
  // at byte 40, inside it.
  return masksAt(header, header->biSize >= kHeaderHoldingMasks ? kHeaderBytes : header->biSize);
}

bool acceptedSize(std::int64_t width, std::int64_t height) {
  const auto dimension = [](std::int64_t value) { return value >= 1 && value <= kMaxDimension; };
  // The area limit bites before both sides reach their maximum: 16384 × 2160 is exactly kMaxPixels
  // and passes, 16384 × 2161 does not.
  return dimension(width) && dimension(height) && width * height <= kMaxPixels;
}

// biClrUsed entries, or the full table when it is 0. Null for more than the
// bit count can index.
std::optional<DWORD> paletteEntries(const BITMAPINFOHEADER& header) {
  // Zero here is a valid answer, an empty table, whatever biClrUsed says; only null makes the
  // format invalid.
  if (header.biBitCount == 0 || header.biBitCount > 8) return 0;
  const DWORD full = 1u << header.biBitCount;
  // At 4 bits the full table has 16 entries, so a biClrUsed of 17 is refused, 5 gives 5 and 0
  // gives 16.
  if (header.biClrUsed > full) return std::nullopt;
  return header.biClrUsed != 0 ? header.biClrUsed : full;
}

std::optional<OutputLayout> layoutOf(const BITMAPINFOHEADER* header) {
  const bool fields = header->biCompression == BI_BITFIELDS;
  if (!fields && header->biCompression != BI_RGB) return std::nullopt;
  // Output blocks are laid out as a BITMAPV4HEADER.
  const auto masks = fields ? masksAt(header, kHeaderBytes) : std::array<DWORD, 3>{};
  switch (header->biBitCount) {
    case 16:
      // Without masks 16 bits means 5-5-5, so rgb565 can only be asked for through BI_BITFIELDS.
      if (!fields || masks == std::array<DWORD, 3>{0x7C00, 0x03E0, 0x001F})
        return OutputLayout::rgb555;
      if (masks == std::array<DWORD, 3>{0xF800, 0x07E0, 0x001F}) return OutputLayout::rgb565;
      return std::nullopt;
    case 24:
      if (fields) return std::nullopt;
      return OutputLayout::bgr24;
    case 32:
      if (!fields || masks == std::array<DWORD, 3>{0xFF0000, 0x00FF00, 0x0000FF})
        return OutputLayout::bgrx32;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

DWORD canonicalCompression(DWORD fourcc) {
  DWORD upper = 0;
  for (int shift = 0; shift < 32; shift += 8)
    upper |= DWORD(std::toupper(int(fourcc >> shift & 0xFF))) << shift;
  const bool uncompressed = upper == mmioFOURCC('D', 'I', 'B', ' ') ||
                            upper == mmioFOURCC('R', 'A', 'W', ' ') ||
                            upper == mmioFOURCC('R', 'G', 'B', ' ');
  // The uppercase copy serves the comparison only; other codes go back in the case they came in.
  return uncompressed ? BI_RGB : fourcc;
}

std::optional<InputFormat> readInputFormat(const BITMAPINFOHEADER* header) {
  if (header == nullptr || header->biSize < kHeaderBytes ||
      header->biSize - kHeaderBytes > kMaxExtraData)
    return std::nullopt;
  // Widened before it is negated, since the lowest 32-bit height has no positive counterpart in 32
  // bits.
  const std::int64_t height = header->biHeight;
  if (!acceptedSize(header->biWidth, height < 0 ? -height : height)) return std::nullopt;
  const auto entries = paletteEntries(*header);
  if (!entries) return std::nullopt;

  const auto* block = reinterpret_cast<const BYTE*>(header);
  InputFormat format;
  format.compression = canonicalCompression(header->biCompression);
  format.bitCount = header->biBitCount;
  format.width = header->biWidth;
  format.height = int(height < 0 ? -height : height);
  format.topDown = height < 0;
  format.extraData = {block + kHeaderBytes, header->biSize - kHeaderBytes};
  // The colour table starts after the whole header, extra data included, hence at biSize and not
  // at byte 40.
  format.palette = {reinterpret_cast<const RGBQUAD*>(block + header->biSize), *entries};
  if (format.compression == BI_BITFIELDS && format.bitCount > 8) format.masks = inputMasks(header);
  return format;
}

std::optional<OutputFormat> readOutputFormat(const BITMAPINFOHEADER* header) {
  if (header == nullptr || header->biSize < kHeaderBytes) return std::nullopt;
  // The height goes in with its sign, so a top-down output fails the range check.
  if (!acceptedSize(header->biWidth, header->biHeight)) return std::nullopt;
  const auto layout = layoutOf(header);
  if (!layout) return std::nullopt;

  OutputFormat format;
  format.layout = *layout;
  format.width = header->biWidth;
  format.height = header->biHeight;
  // Rounds each row up to a multiple of 4: a bgr24 picture 5 pixels wide has 15 bytes in a row and
  // a stride of 16.
  format.stride = (format.rowBytes() + 3) / 4 * 4;
  // A biSizeImage of 0 is refused too, for uncompressed outputs as well, so callers must fill it
  // in.
  if (std::int64_t(format.stride) * format.height > header->biSizeImage) return std::nullopt;
  return format;
}

bool sameSize(const InputFormat& in, const OutputFormat& out) {
  return in.width == out.width && in.height == out.height;
}

std::size_t maxFrameBytes(const InputFormat& in) {
  // For 640 × 480 this is 2,457,600 + 65,536 = 2,523,136 bytes.
  return 2 * 4 * std::size_t(in.width) * std::size_t(in.height) + 65536;
}

}  // namespace platform::vcm
