#include "platform/avifile/stream_format.h"

#include <algorithm>
#include <cstdlib>

#include "avifile.h"
#include "bitmap.h"
#include "platform/avifile/errors.h"
#include "platform/avifile/riff.h"
#include "wave.h"

namespace platform::avifile {
namespace {

// WAVEFORMATEX up to nBlockAlign: the least a sound format must hold.
constexpr std::size_t kLeastSoundFormat = 14;
constexpr std::size_t kBitmapHeight = 12;  // biSize, biWidth, biHeight

std::vector<std::byte> soundFormat(std::vector<std::byte> format) {
  if (format.size() < kLeastSoundFormat) malformed("a sound format too short");
  if (format.size() < sizeof(WAVEFORMATEX)) {
    format.resize(sizeof(WAVEFORMATEX));  // cbSize 0
    return format;
  }
  const Fields f(format);
  if (f.u16(0) != WAVE_FORMAT_PCM && sizeof(WAVEFORMATEX) + f.u16(16) > format.size())
    malformed("a sound format larger than its chunk");
  return format;
}

// A header this long holds the three bit-field masks (at bytes 40 to 51);
// a shorter one is followed by them, as by a colour table.
constexpr std::uint32_t kHeaderHoldingMasks = 52;

bool palettised(const Fields& f) { return f.u16(14) >= 1 && f.u16(14) <= 8; }

// biClrUsed entries, or all that the bit count indexes when it is 0.
std::uint64_t paletteEntries(const Fields& f) {
  const std::uint32_t used = f.u32(32);
  return used != 0 ? used : 1u << f.u16(14);
}

// The bytes a decompressor reads after the header: the palette of a format
// of 8 bits or less, or the masks of bit fields that the header does not
// hold.
std::uint64_t colourTableBytes(const Fields& f) {
  if (palettised(f)) return 4 * paletteEntries(f);
  if (f.u32(16) == BI_BITFIELDS && f.u32(0) < kHeaderHoldingMasks) return 12;
  return 0;
}

std::vector<std::byte> videoFormat(std::vector<std::byte> format) {
  if (format.empty()) malformed("a video stream without a format");
  if (format.size() >= 4 && Fields(format).u32(0) > format.size())
    malformed("a video format larger than its chunk");
  if (format.size() >= sizeof(BITMAPINFOHEADER)) {
    const Fields f(format);
    if (f.u32(0) + colourTableBytes(f) > format.size())
      malformed("a video format whose colour table runs past its chunk");
  }
  return format;
}

}  // namespace

std::vector<std::byte> streamFormat(const StreamHeader& header, std::vector<std::byte> format) {
  if (header.type == streamtypeAUDIO) return soundFormat(std::move(format));
  if (header.type == streamtypeVIDEO) return videoFormat(std::move(format));
  return format;
}

std::uint32_t fixedSampleBytes(const StreamHeader& header, const std::vector<std::byte>& format) {
  if (header.type != streamtypeAUDIO) return 0;
  const Fields f(format);
  const bool pcm = f.u16(0) == WAVE_FORMAT_PCM;
  const std::uint32_t blockAlign = f.u16(12);
  if (header.sampleSize == 0 && !pcm) return 0;
  return blockAlign != 0 ? blockAlign : header.sampleSize;
}

std::optional<ColourTable> paletteOf(const StreamHeader& header,
                                     const std::vector<std::byte>& format) {
  if (header.type != streamtypeVIDEO || format.size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  const Fields f(format);
  if (!palettised(f) || f.u32(0) < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  return ColourTable{f.u32(0), std::uint32_t(std::min<std::uint64_t>(paletteEntries(f), 256))};
}

RECT frameRectangle(const StreamHeader& header, const std::vector<std::byte>& format) {
  const RECT& r = header.frame;
  const bool empty = r.right <= r.left || r.bottom <= r.top;
  if (!empty || header.type != streamtypeVIDEO || format.size() < kBitmapHeight) return r;
  const Fields f(format);
  const std::int64_t width = std::int32_t(f.u32(4));
  const std::int64_t height = std::int32_t(f.u32(8));
  return RECT{0, 0, LONG(std::clamp<std::int64_t>(width, 0, INT32_MAX)),
              LONG(std::min<std::int64_t>(std::llabs(height), INT32_MAX))};
}

}  // namespace platform::avifile
