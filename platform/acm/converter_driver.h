// The contract between the audio compression manager (platform/acm) and a
// codec driver's sound converters (platform/drivers/codec/<name>/).
//
// Threads and locks:
//  - ConverterDriver::name, suggest, canConvert and open are called on the
//    thread that calls acmFormatSuggest or acmStreamOpen, with no lock held;
//    several threads may call them at once, so a driver keeps no mutable
//    state of its own.
//  - Conversion::convert and the sizes are called under the stream's lock,
//    one at a time per stream, on whichever thread converts. Its destructor
//    runs without the lock, after the last call.
//  - The manager checks the formats, handles, headers and flags and turns
//    results into error codes. No operation may be left out.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "wave.h"

namespace platform::acm {

// The largest source format the manager reads: a header and codec data.
constexpr DWORD kMaxFormatBytes = 1u << 16;

// A sound stream's format as the manager read it. An extensible format's
// sub-format is given as the tag it carries, its extra data as what follows
// the extensible part. The span points into the caller's block and lives
// only as long as the call.
struct SourceFormat {
  WORD tag = 0;
  WORD channels = 0;     // 1 to 8
  DWORD frequency = 0;   // 1000 to 384000
  DWORD bytesPerSecond = 0;
  WORD blockAlign = 0;
  WORD bitsPerSample = 0;
  DWORD channelMask = 0;  // 0: not given
  std::span<const BYTE> extraData;
};

// Interleaved little-endian PCM: 8-bit unsigned or 16-bit signed.
struct PcmFormat {
  DWORD frequency = 0;
  WORD channels = 0;
  WORD bitsPerSample = 16;
  std::size_t blockBytes() const { return std::size_t(channels) * bitsPerSample / 8; }
  bool operator==(const PcmFormat&) const = default;
};

struct ConvertResult {
  bool ok = true;  // false: the converter broke down and converts no more
  std::size_t sourceUsed = 0;
  std::size_t destinationUsed = 0;  // whole blocks of the destination
};

// One open conversion, behind one HACMSTREAM.
class Conversion {
 public:
  virtual ~Conversion() = default;
  // Takes what it can of `source` and writes whole blocks into
  // `destination`, never more than it holds. `start`: the source jumps, so
  // what is held from before is dropped. `end`: nothing follows the source,
  // so what is held back comes out. Bytes that do not decode are taken and
  // make nothing.
  virtual ConvertResult convert(std::span<const BYTE> source, std::span<BYTE> destination, bool start,
                                bool end) = 0;
  // The most destination bytes that `sourceBytes` of source may make in
  // one call, at least one frame's, so that a call always has room to go on.
  virtual std::size_t destinationBytesFor(std::size_t sourceBytes) const = 0;
  // Source bytes that make about `destinationBytes`, at least one frame.
  virtual std::size_t sourceBytesFor(std::size_t destinationBytes) const = 0;
};

class ConverterDriver {
 public:
  virtual ~ConverterDriver() = default;
  virtual const char* name() const = 0;
  // The PCM format it decodes `in` to, within what `wanted` fixes (a zero
  // field is free). False: it does not decode `in`.
  virtual bool suggest(const SourceFormat& in, const PcmFormat& wanted, PcmFormat& out) const = 0;
  virtual bool canConvert(const SourceFormat& in, const PcmFormat& out) const = 0;
  // Null when it cannot set up the conversion after all.
  virtual std::unique_ptr<Conversion> open(const SourceFormat& in, const PcmFormat& out) const = 0;
};

}  // namespace platform::acm
