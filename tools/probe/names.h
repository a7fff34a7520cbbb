// How the probe names codes in its reports.
#pragma once

#include <string>

#include "facts.h"
#include "platform/avifile/index_source.h"
#include "win32.h"

namespace probe {

// Four printable characters as they are, anything else in hexadecimal.
std::string fourccText(FOURCC code);
// BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, or the fourcc.
std::string compressionName(DWORD compression);
std::string hex(DWORD value, int digits);
// The AVI reader's result codes for a file it refuses, by name.
std::string aviErrorName(HRESULT result);

// The sound format by name with its tag, as "MP3 (0x0055)". An extensible
// format is named by its sub-format, PCM and float with their sample bits
// and channels: "PCM 24-bit 6 channels (0xFFFE)".
std::string soundFormatName(const SoundFormatFacts& format);

// The reports' two ways of naming an index: in words, and as a key.
const char* indexWords(platform::avifile::IndexSource index);
const char* indexKey(platform::avifile::IndexSource index);

// The players in the order the Open command tries them.
inline constexpr const char* kPlayersTried[] = {"CAviSoundPlayer", "CAviPlayer"};

}  // namespace probe
