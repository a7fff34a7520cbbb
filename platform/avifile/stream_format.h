// What a stream's header and format together decide: the format handed out,
// and the size of a sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/avifile/layout.h"

namespace platform::avifile {

// The format as callers get it; throws AviError for a format that claims
// more bytes than its chunk holds. A sound format is widened to a whole
// WAVEFORMATEX (files often store the 16 bytes without cbSize), since its
// users read that many bytes.
std::vector<std::byte> streamFormat(const StreamHeader& header, std::vector<std::byte> format);

// Bytes per sample for streams whose samples run across chunks, 0 when each
// chunk is one sample. For sound the format's block size wins over the
// header's sample size; a header sample size of 0 means variable-rate sound
// unless the format is PCM.
std::uint32_t fixedSampleBytes(const StreamHeader& header, const std::vector<std::byte>& format);

// Where a palettised video format (of 8 bits or less) holds its colour
// table: right after the header; at most the 256 entries a palette change
// can reach. None for other formats. The format is one streamFormat gave.
struct ColourTable {
  std::size_t offset;
  std::uint32_t entries;
};
std::optional<ColourTable> paletteOf(const StreamHeader& header, const std::vector<std::byte>& format);

// The frame rectangle: the header's, or the picture's size when the header
// gives none.
RECT frameRectangle(const StreamHeader& header, const std::vector<std::byte>& format);

}  // namespace platform::avifile
