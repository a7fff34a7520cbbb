// Shared by the decompressor tests: the output formats the player asks for,
// files made by ffmpeg and read back through the AVI library, ffmpeg's own
// decode of them, and a decompressor opened and begun as the player does it.
#pragma once

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "bitmap.h"
#include "tests/support/temp_dir.h"
#include "vcm.h"

namespace vcmtest {

using testsupport::Bytes;

// An output pixel format, and the same layout in ffmpeg's names.
struct OutputKind {
  const char* name;
  WORD bitCount;
  DWORD compression;
  std::array<DWORD, 3> masks;
  const char* ffmpegPixelFormat;
  int bytesPerPixel() const { return bitCount / 8; }
};

inline constexpr OutputKind k565{"565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, "rgb565le"};
inline constexpr OutputKind k555{"555", 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, "rgb555le"};
inline constexpr OutputKind k555Rgb{"555 as BI_RGB", 16, BI_RGB, {}, "rgb555le"};
inline constexpr OutputKind k24{"24", 24, BI_RGB, {}, "bgr24"};
inline constexpr OutputKind k32{"32", 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}, "bgra"};
inline constexpr OutputKind k32Rgb{"32 as BI_RGB", 32, BI_RGB, {}, "bgra"};

// The four the player builds for 16-bit (565 and 555), 24- and 32-bit displays.
inline constexpr std::array<OutputKind, 4> kPlayerOutputs{k565, k555, k24, k32};

// A folder for the test's files, removed afterwards.
using testsupport::TempDir;

// Runs `ffmpeg -v error -y <arguments>`; throws when it fails.
void runFfmpeg(const std::string& arguments);
bool ffmpegHasEncoder(const std::string& name);
// A frame period no decoder keeps within half of: told to a decompressor,
// it puts the stream on frame threads.
constexpr DWORD_PTR kHeavyFramePeriodMicroseconds = 1;
// The frame threads a heavy stream gets here: the cores this process may
// run on, at most 8.
int frameThreadsHere();
// A file of ffmpeg's moving test picture, cropped in RGB so that odd sizes
// stay odd, encoded with `encoding` (ffmpeg's output options).
std::filesystem::path ffmpegClip(const TempDir& dir, const std::string& encoding, int width,
                                 int height, int frames);

// The first video stream of a file, read through the AVI library as the
// player reads it: the format as given, the handler, every frame, and the
// format in effect at each frame (palette changes applied).
struct VideoStream {
  Bytes format;
  DWORD handler = 0;
  std::vector<Bytes> frames;
  std::vector<Bytes> frameFormats;
  const BITMAPINFOHEADER& header() const {
    return *reinterpret_cast<const BITMAPINFOHEADER*>(format.data());
  }
};
VideoStream readVideoStream(const std::filesystem::path& path);

// A format block: the header, then the bytes after it (masks, palette,
// codec data).
Bytes formatBlock(const BITMAPINFOHEADER& header, const Bytes& extra = {});
// Bytes written out as numbers, for hand-made frames and palettes.
Bytes bytes(std::initializer_list<int> values);

// Writes a file with one video stream of this format and these frames, and
// reads it back through the AVI library.
VideoStream throughAviFile(const BITMAPINFOHEADER& header, const Bytes& extra, DWORD handler,
                           const std::vector<Bytes>& frames);

// A file of one palettised stream (8 bits or fewer, `header`'s table full)
// with these frames, whose palette changes twice: a part of it before frame
// 2, all of it before frame 5.
std::filesystem::path paletteChangingClip(const TempDir& dir, const BITMAPINFOHEADER& header,
                                          const std::vector<Bytes>& frames);

// ffmpeg's own decode of every frame, converted to `kind`, top-down rows of
// width × bytes per pixel.
std::vector<Bytes> ffmpegPictures(const std::filesystem::path& path, const OutputKind& kind,
                                  int width, int height);

// The output format block that the player builds from an input format,
// except that the picture is always bottom-up: the player copies the
// input's height, and a negative one (a top-down input, as ffmpeg stores
// uncompressed RGB) is refused.
Bytes bottomUpOutputFormat(const Bytes& inFormat, const OutputKind& kind);

// A decompressor located and begun as the player does it, decoding into a
// zero-filled DIB that has guard bytes after it.
class Decoding {
 public:
  Decoding(const Bytes& inFormat, DWORD handler, const OutputKind& kind);
  ~Decoding();
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;

  HIC hic() const { return hic_; }
  LRESULT beginResult() const { return begin_; }
  BITMAPINFOHEADER* in() { return reinterpret_cast<BITMAPINFOHEADER*>(in_.data()); }
  BITMAPINFOHEADER* out() { return reinterpret_cast<BITMAPINFOHEADER*>(out_.data()); }
  // Puts the frame's size into the input format, as the player does.
  LRESULT decode(const Bytes& frame);
  // The same with the input format in effect at the frame (of the size
  // that the decoding began with).
  LRESULT decode(const Bytes& frame, const Bytes& inFormat);
  // Asks for a picture held back, as the player does past the stream's end.
  LRESULT drain();
  // The DIB as top-down rows of width × bytes per pixel.
  Bytes picture() const;
  // The DIB's bytes, and whether the guard after them is untouched.
  Bytes dib() const { return Bytes(bits_.begin(), bits_.begin() + std::ptrdiff_t(dibSize_)); }
  bool guardIntact() const;

 private:
  OutputKind kind_;
  Bytes in_;
  Bytes out_;
  Bytes bits_;
  std::size_t dibSize_;
  HIC hic_ = nullptr;
  LRESULT begin_ = ICERR_INTERNAL;
};

// The colour channels of each pixel of a picture in `kind` (the unused bits
// left out), each scaled to 0..255.
std::vector<int> colourChannels(const Bytes& picture, const OutputKind& kind);
// Peak signal-to-noise ratio in dB over the colour channels; 99 when equal.
double psnr(const Bytes& a, const Bytes& b, const OutputKind& kind);

}  // namespace vcmtest
