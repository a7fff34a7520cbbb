#include "names.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "bitmap.h"
#include "wave.h"

namespace probe {

// Reads the lowest byte first, so 0x34363248 gives H264. A single byte outside printable ASCII
// turns the whole code into hex, so 0x00000001 gives 0x00000001.
std::string fourccText(FOURCC code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = char(code >> (8 * i) & 0xFF);
    if (c < 0x20 || c > 0x7E) return hex(code, 8);
    text.push_back(c);
  }
  return text;
}

std::string compressionName(DWORD compression) {
  switch (compression) {
    case BI_RGB:
      return "BI_RGB";
    case BI_RLE8:
      return "BI_RLE8";
    case BI_RLE4:
      return "BI_RLE4";
    case BI_BITFIELDS:
      return "BI_BITFIELDS";
    default:
      return fourccText(compression);
  }
}

namespace {

const char* tagName(DWORD tag) {
  switch (tag) {
    case WAVE_FORMAT_PCM:
      return "PCM";
    case 0x0002:
      return "MS ADPCM";
    case WAVE_FORMAT_IEEE_FLOAT:
      return "IEEE float";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0050:
      return "MP2";
    case 0x0055:
      return "MP3";
    case 0x0061:
      return "DK4 ADPCM";
    case 0x0062:
      return "DK3 ADPCM";
    case 0x00FF:
      return "AAC";
    case 0x1600:
      return "AAC ADTS";
    case 0x2000:
      return "AC-3";
    case 0x2001:
      return "DTS";
    default:
      return nullptr;
  }
}

// A sub-format that stands for a format tag: the tag in Data1, then the
// fixed {xxxxxxxx-0000-0010-8000-00AA00389B71}.
std::optional<DWORD> subFormatTag(const GUID& subFormat) {
  constexpr BYTE kTagGuidTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (subFormat.Data2 != 0x0000 || subFormat.Data3 != 0x0010 ||
      !std::equal(std::begin(kTagGuidTail), std::end(kTagGuidTail), subFormat.Data4))
    return std::nullopt;
  return subFormat.Data1;
}

std::string extensibleName(const SoundFormatFacts& format) {
  if (!format.extensible) return "extensible, without its sub-format";
  const std::optional<DWORD> tag = subFormatTag(format.extensible->subFormat);
  const char* name = tag ? tagName(*tag) : nullptr;
  if (!name) return "extensible, of an unknown sub-format";
  if (*tag != WAVE_FORMAT_PCM && *tag != WAVE_FORMAT_IEEE_FLOAT) return name;
  const WORD validBits = format.extensible->validBitsPerSample;
  return std::string(name) + " " + std::to_string(validBits != 0 ? validBits : format.bitsPerSample) +
         "-bit " + std::to_string(format.channels) + (format.channels == 1 ? " channel" : " channels");
}

}  // namespace

std::string soundFormatName(const SoundFormatFacts& format) {
  const char* name = tagName(format.formatTag);
  const std::string words = format.formatTag == WAVE_FORMAT_EXTENSIBLE ? extensibleName(format)
                            : name                             ? name
                                                               : "unknown";
  return words + " (" + hex(format.formatTag, 4) + ")";
}

// The digits are a minimum: shorter values are padded with zeros, longer ones are not cut to fit.
std::string hex(DWORD value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
  return text;
}

std::string aviErrorName(HRESULT result) {
  switch (result) {
    case AVIERR_BADFORMAT:
      return "AVIERR_BADFORMAT";
    case AVIERR_MEMORY:
      return "AVIERR_MEMORY";
    case AVIERR_FILEREAD:
      return "AVIERR_FILEREAD";
    case AVIERR_FILEOPEN:
      return "AVIERR_FILEOPEN";
    default:
      return hex(DWORD(result), 8);
  }
}

const char* indexWords(platform::avifile::IndexSource index) {
  switch (index) {
    case platform::avifile::IndexSource::openDml:
      return "OpenDML";
    case platform::avifile::IndexSource::idx1:
      return "idx1";
    case platform::avifile::IndexSource::movieScan:
      return "rebuilt by a scan of the movie list";
  }
  return "";
}

const char* indexKey(platform::avifile::IndexSource index) {
  switch (index) {
    case platform::avifile::IndexSource::openDml:
      return "opendml";
    case platform::avifile::IndexSource::idx1:
      return "idx1";
    case platform::avifile::IndexSource::movieScan:
      return "scan";
  }
  return "";
}

}  // namespace probe
