/*
 * Puts codes from the AVI headers into words for the reports. compressionName falls back on
 * fourccText for values it has no name for, and fourccText falls back on hex for codes that are
 * not printable.
 */
#include "names.h"

#include <cstdio>

#include "bitmap.h"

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

// The digits are a minimum: shorter values are padded with zeros, longer ones are not cut to fit.
std::string hex(DWORD value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
  return text;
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
