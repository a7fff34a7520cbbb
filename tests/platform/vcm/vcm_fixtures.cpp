/*
 * Makes AVI clips with ffmpeg or byte by byte, reads them back through the AVIFile calls, and
 * decodes their frames through the IC calls into a guarded buffer. A clip becomes a VideoStream
 * held in memory, whose format and handler open a Decoding. That object keeps one input format,
 * one output format and one DIB across its calls, so a frame's result builds on what earlier calls
 * left there. ffmpegPictures and Decoding::picture both give top-down rows without padding, which
 * lets colourChannels and psnr compare them pixel by pixel.
 */
#include "vcm_fixtures.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "avifile.h"

namespace vcmtest {
namespace {

constexpr std::size_t kGuardBytes = 64;
constexpr std::byte kGuard{0xA5};

// Single quotes keep the shell from splitting or expanding the path, which must not contain a
// single quote itself.
std::string quoted(const std::filesystem::path& path) {
  std::string text = path.string();
  text.insert(text.begin(), '\'');
  text.push_back('\'');
  return text;
}

// Rows are padded to 4 bytes: 61 pixels of 3 bytes take 183, so the stride is 184.
int dibStride(int width, const OutputKind& kind) {
  return (width * kind.bytesPerPixel() + 3) / 4 * 4;
}

}  // namespace

// The arguments pass through a shell, so callers quote their paths. With -nostdin and -y ffmpeg
// cannot stop to ask before overwriting a file.
void runFfmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -hide_banner -v error -y " + arguments;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Counts the cores this thread may run on, not those of the machine, up to 8. decode_test expects
// this number less one as extra lag, so 4 cores mean 3 more pictures held back.
int frameThreadsHere() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::min(CPU_COUNT(&cores), 8);
}

bool ffmpegHasEncoder(const std::string& name) {
  // The pipeline's status is grep's, so a missing ffmpeg also reads as a missing encoder, and -w
  // keeps a longer name from matching.
  const std::string command =
      "ffmpeg -hide_banner -encoders 2>/dev/null | grep -qw '" + name + "'";
  return std::system(command.c_str()) == 0;
}

std::filesystem::path ffmpegClip(const TempDir& dir, const std::string& encoding, int width,
                                 int height, int frames) {
  const auto file = dir.file("clip.avi");
  // Conversion to rgb24 comes before the crop because crop rounds sizes to whole chroma samples in
  // subsampled formats; a 61x45 clip would lose its odd size.
  runFfmpeg("-f lavfi -i testsrc2=size=" + std::to_string(width + 32) + "x" +
            std::to_string(height + 32) + ":rate=10 -vf format=rgb24,crop=" +
            std::to_string(width) + ":" + std::to_string(height) + ":0:0 -frames:v " +
            std::to_string(frames) + " " + encoding + " " + quoted(file));
  return file;
}

VideoStream readVideoStream(const std::filesystem::path& path) {
  AVIFileInit();
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0) {
    AVIFileExit();
    throw std::runtime_error("no video stream in " + path.string());
  }
  VideoStream video;
  LONG size = 0;
  // The first call, without a buffer, fetches the size and the second fills the block, which
  // includes any masks or palette after the header.
  AVIStreamReadFormat(stream, 0, nullptr, &size);
  video.format.resize(std::size_t(size));
  AVIStreamReadFormat(stream, 0, video.format.data(), &size);
  AVISTREAMINFOA info{};
  AVIStreamInfoA(stream, &info, sizeof info);
  video.handler = info.fccHandler;
  for (LONG n = 0; n < AVIStreamLength(stream); ++n) {
    // The format is read again at each frame because a palette change alters it midway; the
    // buffers all have the size of the first format.
    Bytes format(video.format.size());
    AVIStreamReadFormat(stream, n, format.data(), &size);
    video.frameFormats.push_back(std::move(format));
    LONG bytes = 0;
    AVIStreamRead(stream, n, 1, nullptr, 0, &bytes, nullptr);
    Bytes frame(static_cast<std::size_t>(bytes));
    AVIStreamRead(stream, n, 1, frame.data(), bytes, nullptr, nullptr);
    video.frames.push_back(std::move(frame));
  }
  AVIStreamRelease(stream);
  AVIFileExit();
  // Checked after the stream is released, so that throwing leaves nothing open. Later code casts
  // this block to a BITMAPINFOHEADER.
  if (video.format.size() < sizeof(BITMAPINFOHEADER))
    throw std::runtime_error("a short video format in " + path.string());
  return video;
}

Bytes formatBlock(const BITMAPINFOHEADER& header, const Bytes& extra) {
  Bytes block(sizeof header + extra.size());
  std::memcpy(block.data(), &header, sizeof header);
  if (!extra.empty()) std::memcpy(block.data() + sizeof header, extra.data(), extra.size());
  return block;
}

Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(std::byte(v));
  return out;
}

VideoStream throughAviFile(const BITMAPINFOHEADER& header, const Bytes& extra, DWORD handler,
                           const std::vector<Bytes>& frames) {
  TempDir dir;
  testsupport::AviWriter avi;
  const int video = avi.addStream(testsupport::videoStream(header, {.handler = handler}, extra));
  for (const Bytes& frame : frames) avi.addChunk(video, frame);
  avi.build().save(dir.file("crafted.avi"));
  // The result holds copies of the formats and frames, so it does not depend on the directory,
  // which goes out of scope here.
  return readVideoStream(dir.file("crafted.avi"));
}

std::filesystem::path paletteChangingClip(const TempDir& dir, const BITMAPINFOHEADER& header,
                                          const std::vector<Bytes>& frames) {
  const std::size_t entries = std::size_t(1) << header.biBitCount;
  const auto table = [&](int seed) {
    const Bytes bytes = testsupport::patternBytes(entries * sizeof(RGBQUAD), seed);
    std::vector<RGBQUAD> colours(entries);
    std::memcpy(colours.data(), bytes.data(), bytes.size());
    return colours;
  };
  const std::vector<RGBQUAD> first = table(1), part = table(2), whole = table(3);
  testsupport::AviWriter avi;
  Bytes palette(entries * sizeof(RGBQUAD));
  std::memcpy(palette.data(), first.data(), palette.size());
  const int video = avi.addStream(testsupport::videoStream(header, {}, palette));
  for (std::size_t n = 0; n < frames.size(); ++n) {
    // The first change replaces a middle part of the table: with 256 entries, 85 from entry 64 on;
    // with 16, 5 from entry 4 on. The rest must keep its colours.
    const auto someOfPart = std::span(part).first(entries / 3);
    // A change goes into the file ahead of the frame it first applies to, so frames 0 and 1 use
    // the first table, 2 to 4 the patched one, and 5 onwards the third.
    if (n == 2) avi.addChunk(video, testsupport::paletteChange(BYTE(entries / 4), someOfPart), "pc");
    if (n == 5) avi.addChunk(video, testsupport::paletteChange(0, whole), "pc");
    avi.addChunk(video, frames[n]);
  }
  const auto path = dir.file("palette_changes.avi");
  avi.build().save(path);
  return path;
}

std::vector<Bytes> ffmpegPictures(const std::filesystem::path& path, const OutputKind& kind,
                                  int width, int height) {
  // The pixel format is part of the name, so decodes of one clip into several formats do not
  // overwrite each other.
  const auto raw = path.parent_path() / (path.stem().string() + "." + kind.ffmpegPixelFormat + ".raw");
  // The same scaler flags as the driver, so that conversions from YUV agree.
  runFfmpeg("-i " + quoted(path) + " -sws_flags bilinear -fps_mode passthrough -f rawvideo -pix_fmt " +
            kind.ffmpegPixelFormat + " " + quoted(raw));
  const Bytes all = testsupport::readFile(raw);
  // Raw output has no row padding, so pictures are cut at multiples of this size; an incomplete
  // tail is dropped.
  const std::size_t pictureBytes = std::size_t(width) * kind.bytesPerPixel() * height;
  std::vector<Bytes> pictures;
  for (std::size_t at = 0; at + pictureBytes <= all.size(); at += pictureBytes)
    pictures.emplace_back(all.begin() + std::ptrdiff_t(at),
                          all.begin() + std::ptrdiff_t(at + pictureBytes));
  return pictures;
}

Bytes bottomUpOutputFormat(const Bytes& inFormat, const OutputKind& kind) {
  constexpr std::size_t kV4 = sizeof(BITMAPV4HEADER);
  // Width and planes carry over from the input. A bare 40-byte header grows to the V4 size,
  // zero-filled; a longer block keeps its length.
  Bytes block(std::max(inFormat.size(), kV4));
  std::copy(inFormat.begin(), inFormat.end(), block.begin());
  auto* out = reinterpret_cast<BITMAPV4HEADER*>(block.data());
  out->bV4Size = DWORD(block.size());
  out->bV4BitCount = kind.bitCount;
  out->bV4V4Compression = kind.compression;
  // A top-down input has a negative height; the positive one makes the output bottom-up, as
  // picture() expects, and keeps the size below positive.
  out->bV4Height = std::abs(out->bV4Height);
  out->bV4ClrUsed = 0;
  out->bV4RedMask = kind.masks[0];
  out->bV4GreenMask = kind.masks[1];
  out->bV4BlueMask = kind.masks[2];
  out->bV4AlphaMask = 0;
  // This rounds the width to 4 pixels rather than the row to 4 bytes, so it is at least stride
  // times height: 61 pixels of 24 bits count 192 bytes a row against a stride of 184.
  out->bV4SizeImage = DWORD(kind.bytesPerPixel() * ((out->bV4Width + 3) / 4 * 4) * out->bV4Height);
  return block;
}

Decoding::Decoding(const Bytes& inFormat, DWORD handler, const OutputKind& kind)
    : kind_(kind), in_(inFormat), out_(bottomUpOutputFormat(inFormat, kind)) {
  dibSize_ = out()->biSizeImage;
  // Picture and guard share one buffer, so a write running on past biSizeImage lands in the guard
  // bytes, where guardIntact() finds it.
  bits_.assign(dibSize_, std::byte{0});
  bits_.insert(bits_.end(), kGuardBytes, kGuard);
  hic_ = ICLocate(ICTYPE_VIDEO, handler, in(), out(), ICMODE_DECOMPRESS);
  if (hic_ != nullptr)
    begin_ = ICSendMessage(hic_, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(in()),
                           reinterpret_cast<DWORD_PTR>(out()));
}

Decoding::~Decoding() {
  if (hic_ == nullptr) return;
  ICSendMessage(hic_, ICM_DECOMPRESS_END, 0, 0);
  ICClose(hic_);
}

LRESULT Decoding::decode(const Bytes& frame) {
  // The frame's length reaches the decompressor through the input header, so it is set before each
  // call; an empty frame gives 0, which stands for a dropped frame.
  in()->biSizeImage = DWORD(frame.size());
  return ICDecompress(hic_, 0, in(), const_cast<std::byte*>(frame.data()), out(), bits_.data());
}

LRESULT Decoding::decode(const Bytes& frame, const Bytes& inFormat) {
  // The output format and the open decompressor stay as the constructor made them, and no new
  // BEGIN is sent; the new format may differ in content, such as its palette, but not in length.
  if (inFormat.size() != in_.size()) throw std::logic_error("an input format of another size");
  in_ = inFormat;
  return decode(frame);
}

LRESULT Decoding::drain() {
  in()->biSizeImage = 0;
  // A dropped frame has size 0 too; the flag is what asks for a held-back picture instead.
  return ICDecompress(hic_, ICDECOMPRESS_DRAIN, in(), nullptr, out(), bits_.data());
}

Bytes Decoding::picture() const {
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(out_.data());
  const int width = header->biWidth;
  const int height = header->biHeight;
  const std::size_t rowBytes = std::size_t(width) * kind_.bytesPerPixel();
  const int stride = dibStride(width, kind_);
  Bytes picture;
  // The last stored row is the top one. For 61x45 at 24 bits, copying starts at 44 * 184 = 8096
  // and takes 183 bytes, leaving the padding out.
  for (int row = height - 1; row >= 0; --row) {
    const auto start = bits_.begin() + std::ptrdiff_t(row) * stride;
    picture.insert(picture.end(), start, start + std::ptrdiff_t(rowBytes));
  }
  return picture;
}

bool Decoding::guardIntact() const {
  return std::all_of(bits_.begin() + std::ptrdiff_t(dibSize_), bits_.end(),
                     [](std::byte b) { return b == kGuard; });
}

// Gives red, green, blue per pixel on a 0 to 255 scale and skips the unused bits: the fourth byte
// of 32-bit pixels and the top bit of 555 ones.
std::vector<int> colourChannels(const Bytes& picture, const OutputKind& kind) {
  std::vector<int> channels;
  const auto byte = [&](std::size_t i) { return int(picture[i]); };
  const std::size_t step = std::size_t(kind.bytesPerPixel());
  for (std::size_t at = 0; at + step <= picture.size(); at += step) {
    if (kind.bitCount == 16) {
      const int v = byte(at) | byte(at + 1) << 8;
      // The green mask tells the layouts apart; a 16-bit kind with any other mask is read as 555.
      // Five-bit values scale by 255/31, so 31 gives 255 and 16 gives 131.
      const bool is565 = kind.masks[1] == 0x07E0;
      const int red = is565 ? v >> 11 : v >> 10 & 31;
      const int green = is565 ? v >> 5 & 63 : v >> 5 & 31;
      channels.push_back(red * 255 / 31);
      channels.push_back(green * 255 / (is565 ? 63 : 31));
      channels.push_back((v & 31) * 255 / 31);
    } else {
      channels.push_back(byte(at + 2));
      channels.push_back(byte(at + 1));
      channels.push_back(byte(at));
    }
  }
  return channels;
}

double psnr(const Bytes& a, const Bytes& b, const OutputKind& kind) {
  const auto x = colourChannels(a, kind);
  const auto y = colourChannels(b, kind);
  // Pictures of different sizes, or empty ones, score 0 and so fail any minimum above that.
  if (x.size() != y.size() || x.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < x.size(); ++i) squares += double(x[i] - y[i]) * (x[i] - y[i]);
  // Identical pictures would divide by zero, so they get a fixed high score. For scale, 45 dB is a
  // mean squared error of about 2 per channel.
  if (squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(x.size()) / squares);
}

}  // namespace vcmtest
