/*
 * Makes small AVI files and returns their bytes in memory, each with a name. One table of cases
 * goes through AviWriter, which lays out uncompressed pictures and PCM. The other goes through
 * ffmpeg, which encodes generated pictures and tones into a scratch folder, from where the results
 * are read back. baseFiles() joins the two sets, the writer's first.
 */
#include "base_files.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/platform/vcm/vcm_fixtures.h"

namespace hostile {
namespace {

using namespace testsupport;

// At 32 pixels a row takes 32, 64, 96 or 128 bytes at 8, 16, 24 or 32 bits, all multiples of four,
// so no row needs padding.
constexpr LONG kWidth = 32;
constexpr LONG kHeight = 24;
constexpr int kFrames = 6;
constexpr DWORD kRate = 15;

// The cases are filled in by position, so the order of these members matters. A case without sound
// leaves its PCM format zeroed.
struct WriterCase {
  const char* name;
  WORD bitCount;
  DWORD compression;
  Bytes extra;          // masks or palette after the header
  bool topDown;
  bool sound;
  WAVEFORMATEX pcm;
  Layout layout;
};

Bytes masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  Bytes bytes(12);
  // The masks lie one after another at bytes 0, 4 and 8, in the machine's own byte order.
  for (int i = 0; const std::uint32_t mask : {red, green, blue}) std::memcpy(&bytes[4 * i++], &mask, 4);
  return bytes;
}

NamedFile written(const WriterCase& c) {
  // A negative height marks a bitmap whose first row is the top one.
  BITMAPINFOHEADER picture = bitmapHeader(kWidth, c.topDown ? -kHeight : kHeight, c.bitCount, c.compression);
  // Only BI_RGB may leave the image size at zero, so with masks it is taken from a frame made for
  // this very header.
  if (c.compression == BI_BITFIELDS) picture.biSizeImage = DWORD(uncompressedFrame(picture, 0).size());
  AviWriter avi;
  const int video = avi.addStream(videoStream(picture, {.rate = kRate}, c.extra));
  const int sound = c.sound ? avi.addStream(soundStream(c.pcm)) : -1;
  // Both rates in use divide evenly: 22050 / 15 is 1470 samples and 11025 / 15 is 735, so sound
  // and picture stay equally long. Without sound this is 0 and goes unused.
  const std::size_t samplesPerFrame = c.pcm.nSamplesPerSec / kRate;
  for (int n = 0; n < kFrames; ++n) {
    avi.addChunk(video, uncompressedFrame(picture, n));
    if (sound >= 0) avi.addChunk(sound, pcmSound(c.pcm, samplesPerFrame, n));
  }
  return NamedFile{c.name, avi.build(c.layout).bytes};
}

// The quotes keep a path with spaces in one piece within ffmpeg's command string.
std::string quoted(const std::filesystem::path& path) {
  std::string text = path.string();
  text.insert(text.begin(), '\'');
  text.push_back('\'');
  return text;
}

struct FfmpegCase {
  const char* name;
  const char* video;  // ffmpeg's output options for the picture
  const char* sound;  // and for the sound; empty: none
  const char* encoder = nullptr;  // that some builds of ffmpeg lack
};

// The decompressor tests' codecs, each with one kind of PCM or none, and
// some with a compressed track.
const FfmpegCase kFfmpegCases[] = {
    {"ffmpeg_pal8", "-c:v rawvideo -pix_fmt pal8", "-c:a pcm_u8 -ac 1"},
    {"ffmpeg_rgb555", "-c:v rawvideo -pix_fmt rgb555le", "-c:a pcm_s16le -ac 2"},
    {"ffmpeg_bgr24", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le -ac 1"},
    {"ffmpeg_bgra", "-c:v rawvideo -pix_fmt bgra", ""},
    {"ffmpeg_msvideo1", "-c:v msvideo1", "-c:a pcm_s16le -ac 2"},
    {"ffmpeg_cinepak", "-c:v cinepak", "-c:a pcm_u8 -ac 2"},
    {"ffmpeg_mjpeg", "-c:v mjpeg -pix_fmt yuvj422p", "-c:a pcm_s16le -ac 1"},
    {"ffmpeg_mpeg4", "-c:v mpeg4 -vtag XVID -g 3", "-c:a pcm_s16le -ac 2"},
    {"ffmpeg_mpeg4_bframes", "-c:v mpeg4 -bf 2 -vtag DIVX", "-c:a pcm_s16le -ac 1"},
    {"ffmpeg_h264", "-c:v libx264 -bf 0 -pix_fmt yuv420p", "-c:a pcm_s16le -ac 2", "libx264"},
    {"ffmpeg_huffyuv", "-c:v huffyuv -pix_fmt yuv422p", "-c:a pcm_u8 -ac 1"},
    {"ffmpeg_ffvhuff", "-c:v ffvhuff -pix_fmt yuv420p", ""},
    {"ffmpeg_ffv1", "-c:v ffv1 -pix_fmt yuv420p", "-c:a pcm_s16le -ac 1"},
    // Compressed tracks, which the sound player decodes through a view.
    {"ffmpeg_mjpeg_mp3", "-c:v mjpeg -pix_fmt yuvj422p", "-c:a libmp3lame -ac 1", "libmp3lame"},
    {"ffmpeg_msvideo1_ac3", "-c:v msvideo1", "-c:a ac3 -ac 2"},
    {"ffmpeg_cinepak_adpcm", "-c:v cinepak", "-c:a adpcm_ima_wav -ac 1"},
    {"ffmpeg_mpeg4_aac", "-c:v mpeg4 -vtag XVID", "-c:a aac -ac 2"},
};

}  // namespace

std::vector<NamedFile> writerFiles() {
  const WAVEFORMATEX stereo16 = pcmFormat(2, 22050, 16);
  const WAVEFORMATEX mono8 = pcmFormat(1, 11025, 8);
  // The OpenDML case with 8192-byte parts has pictures of 32 x 24 x 4 = 3072 bytes, 18432 for all
  // six, too many for one part.
  const WriterCase cases[] = {
      {"writer_rgb24_idx1", 24, BI_RGB, {}, false, true, stereo16, {}},
      {"writer_rgb32_opendml_avix", 32, BI_RGB, {}, false, true, mono8,
       {.index = Index::openDml, .riffPartBytes = 8192, .idx1WithOpenDml = true}},
      {"writer_rgb555_no_index_rec_junk", 16, BI_RGB, {}, false, true, stereo16,
       {.index = Index::none, .recLists = true, .junk = true}},
      {"writer_pal8_absolute_idx1", 8, BI_RGB, patternBytes(256 * 4, 7), false, false, {},
       {.index = Index::idx1Absolute}},
      {"writer_bitfields565", 16, BI_BITFIELDS, masks(0xF800, 0x07E0, 0x001F), false, true, mono8, {}},
      {"writer_bitfields32_opendml", 32, BI_BITFIELDS, masks(0xFF0000, 0x00FF00, 0x0000FF), false,
       false, {}, {.index = Index::openDml}},
      {"writer_rgb24_top_down", 24, BI_RGB, {}, true, true, mono8, {.recLists = true}},
  };
  std::vector<NamedFile> files;
  for (const WriterCase& c : cases) files.push_back(written(c));
  return files;
}

std::vector<NamedFile> ffmpegFiles(const TempDir& scratch) {
  std::vector<NamedFile> files;
  for (const FfmpegCase& c : kFfmpegCases) {
    // A case whose encoder is lacking is left out without an error, so the number of files depends
    // on the ffmpeg build. Find a file by its name, not by its position.
    if (c.encoder && !vcmtest::ffmpegHasEncoder(c.encoder)) continue;
    const auto path = scratch.file(std::string(c.name) + ".avi");
    // The tone is a second input, present only when the case has sound. Both generators run
    // without end, and it is the -t 0.5 after them that stops the encoding.
    const std::string sound = *c.sound ? " -f lavfi -i sine=frequency=440:sample_rate=11025" : "";
    vcmtest::runFfmpeg("-f lavfi -i testsrc2=size=48x32:rate=15" + sound + " -t 0.5 " + c.video +
                       " " + c.sound + " " + quoted(path));
    files.push_back(NamedFile{c.name, testsupport::readFile(path)});
  }
  return files;
}

std::vector<NamedFile> baseFiles(const TempDir& scratch) {
  std::vector<NamedFile> files = writerFiles();
  // The returned vector lives until the loop ends, so its files can be moved out rather than
  // copied.
  for (NamedFile& file : ffmpegFiles(scratch)) files.push_back(std::move(file));
  return files;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  // AviImage serves here only for its save(), and its second member stays empty.
  AviImage{bytes, {}}.save(path);
}

}  // namespace hostile
