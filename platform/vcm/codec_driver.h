// The contract between the decompressor manager (platform/vcm) and a codec
// driver (platform/drivers/codec/<name>/).
//
// Threads and locks:
//  - CodecDriver::name, namedBy, canDecompress and open are called on the
//    thread that calls ICLocate or sends ICM_DECOMPRESS_QUERY (the player's
//    UI thread), with no lock of the manager held; several threads may call
//    them at once, so a driver keeps no mutable state of its own.
//  - Decompressor::begin, end, decompress, drain and setFramePeriod are
//    called on the thread that sent the message or called ICDecompress
//    (begin, end and setFramePeriod on the UI thread, and begin on the timer thread too when a player lets go of the
//    pictures held back to begin the stream again; frames and drains on the
//    timer thread, and the first frames on the UI thread), always
//    under that instance's lock: one at a time per instance, while other
//    instances may run at the same moment. Its destructor runs without the
//    lock, after its last operation, on the thread that released it last.
//  - The manager checks the formats, the handle, the begun state and the
//    frame's size, and turns results into error codes. No operation may be
//    left out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "bitmap.h"

namespace platform::vcm {

// The largest pictures that the manager accepts: no wider or taller than
// kMaxDimension, and no larger in area than the largest video format in
// use (8192 × 4320). Larger ones are broken headers, whose buffers would
// only waste memory.
constexpr int kMaxDimension = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t(8192) * 4320;

// A compressed picture's format, checked by the manager. The spans point
// into the caller's block and live only as long as the call.
struct InputFormat {
  DWORD compression = BI_RGB;  // uncompressed handlers ('DIB ', 'RAW ', 'RGB ') read as BI_RGB
  int bitCount = 0;
  int width = 0;                        // 1 to kMaxDimension, within kMaxPixels
  int height = 0;                       // 1 to kMaxDimension, within kMaxPixels
  bool topDown = false;                 // the header's height was negative
  std::span<const BYTE> extraData;      // the bytes of biSize beyond the 40-byte header
  std::span<const RGBQUAD> palette;     // bitCount of 8 or less: the colour table
  std::array<DWORD, 3> masks{};         // BI_BITFIELDS: red, green and blue

  // What one begun decompression keeps: everything but the spans' contents.
  bool sameStream(const InputFormat& other) const {
    return compression == other.compression && bitCount == other.bitCount &&
           width == other.width && height == other.height && topDown == other.topDown;
  }
};

// The pixel layouts of the DIBs that decompressors produce.
enum class OutputLayout {
  rgb565,  // 16 bits, little-endian
  rgb555,  // 16 bits, little-endian, the top bit unused
  bgr24,   // bytes blue, green, red
  bgrx32,  // bytes blue, green, red, and one unused
};

constexpr int bytesPerPixel(OutputLayout layout) {
  switch (layout) {
    case OutputLayout::rgb565:
    case OutputLayout::rgb555:
      return 2;
    case OutputLayout::bgr24:
      return 3;
    case OutputLayout::bgrx32:
      return 4;
  }
  return 4;
}

// A bottom-up RGB DIB: row 0 at the lowest address is the picture's bottom.
struct OutputFormat {
  OutputLayout layout = OutputLayout::bgr24;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next, a multiple of 4

  int rowBytes() const { return width * bytesPerPixel(layout); }

  bool operator==(const OutputFormat&) const = default;
};

enum class DecodeResult {
  picture,    // the frame's picture was written into the DIB
  noPicture,  // the frame decoded, but the decoder gives no picture yet
  failed,     // the frame did not decode; the DIB is as it was
};

// One open decompressor, behind one HIC.
class Decompressor {
 public:
  virtual ~Decompressor() = default;
  // Sets up decoding; both formats passed canDecompress. False: it could not
  // (the manager then reports ICERR_INTERNAL and is not begun).
  virtual bool begin(const InputFormat& in, const OutputFormat& out) = 0;
  // Ends what begin set up; called only after a successful begin.
  virtual void end() = 0;
  // Decodes one frame (at least one byte) into `bits`, which holds the
  // begun output's stride × height bytes. Writes nothing outside them and
  // nothing at all unless it returns picture. `palette` is the colour table
  // that the frame comes with (empty for formats without one); a table
  // other than the one before applies to this very frame.
  virtual DecodeResult decompress(std::span<const BYTE> frame, std::span<const RGBQUAD> palette,
                                  BYTE* bits) = 0;
  // The stream has ended: the next picture that decompress held back goes
  // into `bits` (picture), until none is left (noPicture). The frame after
  // a drain begins the stream anew and lets go of any picture still held.
  virtual DecodeResult drain(BYTE* bits) = 0;
  // The stream's frame period in microseconds (0: unknown), before its
  // first frame. A decompressor may decode on several threads when a frame
  // takes more than half of it; it then holds more pictures back.
  virtual void setFramePeriod(std::int64_t microseconds) = 0;
};

class CodecDriver {
 public:
  virtual ~CodecDriver() = default;
  virtual const char* name() const = 0;
  // Whether a stream's preferred handler (its fccHandler) names this driver.
  virtual bool namedBy(DWORD handler) const = 0;
  // Whether it decodes `in` into `out`; out null: into some layout.
  virtual bool canDecompress(const InputFormat& in, const OutputFormat* out) const = 0;
  virtual std::unique_ptr<Decompressor> open() const = 0;
};

}  // namespace platform::vcm
