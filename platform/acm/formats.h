// Reading and checking the formats that callers pass as WAVEFORMATEX blocks.
#pragma once

#include <optional>

#include "platform/acm/converter_driver.h"
#include "wave.h"

namespace platform::acm {

constexpr WORD kMaxChannels = 8;
constexpr DWORD kMinFrequency = 1000;
constexpr DWORD kMaxFrequency = 384000;

// Null when the block is not a sound format the manager passes on: too
// many channels, a rate out of range, more codec data than kMaxFormatBytes.
std::optional<SourceFormat> readSourceFormat(const WAVEFORMATEX* format);

// Null unless it is PCM of 8 or 16 bits whose block and byte rate agree.
std::optional<PcmFormat> readPcmFormat(const WAVEFORMATEX* format);

// Writes `pcm` as a WAVEFORMATEX with no extra bytes.
WAVEFORMATEX waveFormatOf(const PcmFormat& pcm);

}  // namespace platform::acm
