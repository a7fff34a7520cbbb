// A small AVI writer for tests: files with chosen stream headers, formats
// and chunks, laid out in any of the ways files in the wild are.
//
//   testsupport::AviWriter avi;
//   const BITMAPINFOHEADER picture = testsupport::bitmapHeader(32, 24, 24);
//   const int video = avi.addStream(testsupport::videoStream(picture, {.rate = 15}));
//   const WAVEFORMATEX pcm = testsupport::pcmFormat(1, 11025, 16);
//   const int sound = avi.addStream(testsupport::soundStream(pcm));
//   for (int i = 0; i < 10; ++i) {
//     avi.addChunk(video, testsupport::uncompressedFrame(picture, i));
//     avi.addChunk(sound, testsupport::pcmSound(pcm, 735, i));
//   }
//   avi.build({.index = testsupport::Index::openDml, .recLists = true}).save(path);
//
// Chunks go into the movie data in the order they were added, so a test
// chooses the interleaving. A chunk's payload is any bytes: uncompressed
// pictures from uncompressedFrame, or a compressed frame, or nothing (a
// zero-length frame). Odd-sized payloads get their pad byte. Header fields
// left unset follow from what was added (the length from the samples, the
// suggested buffer size from the largest chunk); set them to write files
// whose headers disagree with their data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "wave.h"
#include "win32.h"

namespace testsupport {

using Bytes = std::vector<std::byte>;

// The strh fields a test may choose.
struct StreamHeaderFields {
  FOURCC handler = 0;
  DWORD flags = 0;
  WORD priority = 0;
  WORD language = 0;
  DWORD scale = 1;
  DWORD rate = 25;
  DWORD start = 0;
  std::optional<DWORD> length;               // default: the samples written
  DWORD initialFrames = 0;
  std::optional<DWORD> suggestedBufferSize;  // default: the largest chunk
  DWORD quality = 0xFFFFFFFF;
  std::optional<DWORD> sampleSize;           // default: 0 for video, nBlockAlign for sound
  std::optional<RECT> frame;                 // default: the picture's size (video), else empty
  std::string name;                          // the strn chunk; none when empty
};

struct StreamSpec {
  FOURCC type = 0;
  StreamHeaderFields header;
  Bytes format;  // the strf chunk's data, written as given
};

// A video stream; `extra` follows the header in the format (a palette,
// codec data).
StreamSpec videoStream(const BITMAPINFOHEADER& format, StreamHeaderFields header = {},
                       const Bytes& extra = {});
// A sound stream. `formatBytes` is 18 (WAVEFORMATEX) or 16 (the PCM format
// without cbSize that many writers store); rate and scale default to the
// format's block rate.
StreamSpec soundStream(const WAVEFORMATEX& format, StreamHeaderFields header = {},
                       std::size_t formatBytes = sizeof(WAVEFORMATEX));

BITMAPINFOHEADER bitmapHeader(LONG width, LONG height, WORD bitCount, DWORD compression = BI_RGB);
WAVEFORMATEX pcmFormat(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample);

// Bytes that differ with `seed` and position, so that a misplaced or
// misread byte shows.
Bytes patternBytes(std::size_t size, int seed);
// An uncompressed picture: rows of width × bit count bits padded to 4 bytes.
Bytes uncompressedFrame(const BITMAPINFOHEADER& format, int seed);
// `samples` sample frames of PCM sound.
Bytes pcmSound(const WAVEFORMATEX& format, std::size_t samples, int seed);
// The payload of a palette change (a "pc" chunk): the colours of the
// entries from `first` on, 256 at most.
Bytes paletteChange(BYTE first, std::span<const RGBQUAD> colours);

enum class Index {
  none,          // no index: readers must scan the movie data
  idx1,          // idx1 with offsets from the movi list
  idx1Absolute,  // idx1 with offsets from the start of the file
  openDml,       // OpenDML super and standard indexes, no idx1
};

struct Layout {
  Index index = Index::idx1;
  // Each chunk of the first stream opens a rec list that holds it and the
  // chunks up to the next one; idx1 then has an entry for each list.
  bool recLists = false;
  // Odd-sized JUNK chunks in the header lists, before the movie data and
  // after each chunk of the first stream.
  bool junk = false;
  // OpenDML only: a new RIFF AVIX part starts when a part's movie data
  // passes this many bytes; 0 keeps one part.
  std::uint32_t riffPartBytes = 0;
  // OpenDML only: also an idx1 for the first part, as most writers add.
  bool idx1WithOpenDml = false;
  // The main header's total frames; default: the first video stream's.
  std::optional<DWORD> totalFrames;
};

struct ChunkPlacement {
  int stream;
  std::uint64_t dataOffset;  // of the payload, past the chunk header
  std::uint32_t size;
};

// The bytes of a file, as AviImage::save wrote them; std::runtime_error
// when it cannot be read.
Bytes readFile(const std::filesystem::path& path);

struct AviImage {
  Bytes bytes;
  std::vector<ChunkPlacement> chunks;  // every chunk added, in file order
  void save(const std::filesystem::path& path) const;
};

// Turns the indexes of an AVI file (idx1 and every stream's indx) into JUNK
// chunks in place, as a file whose indexes were never written; returns how
// many it turned.
int junkIndexes(const std::filesystem::path& path);

class AviWriter {
 public:
  // Returns the stream's number, the one its chunk ids carry.
  int addStream(StreamSpec stream);
  // A chunk with the stream's usual id ("db" for uncompressed and "dc" for
  // compressed video, "wb" for sound) or the given two letters ("pc").
  void addChunk(int stream, Bytes payload);
  void addChunk(int stream, Bytes payload, const char (&twoLetters)[3]);

  AviImage build(const Layout& layout = {}) const;

 private:
  struct Added {
    int stream;
    FOURCC id;
    Bytes payload;
  };
  std::vector<StreamSpec> streams_;
  std::vector<Added> chunks_;
};

}  // namespace testsupport
