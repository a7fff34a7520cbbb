// The AVI reader on a 20-minute synthetic file: how many opens (headers and
// the whole index) a second for each kind of index, and how many random
// frame and sound reads a second against plain pread calls for the same
// bytes, measured in turns in one run.
//   bench_avifile [minutes]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "avifile.h"
#include "tools/bench/common/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace testsupport;

constexpr int kFramesPerSecond = 25;
// Divides by the frame rate without a remainder, 22050 / 25 = 882 samples a frame. A rate that
// leaves a remainder would let the sound drift from the picture.
constexpr DWORD kSoundRate = 22050;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `body` until at least `minimum` has passed; returns calls per second.
template <typename Body>
double rate(Body body, Clock::duration minimum = std::chrono::milliseconds(600)) {
  const auto start = Clock::now();
  long calls = 0;
  do {
    // The body returns how many operations it did, so one that makes 4096 reads a call counts as
    // 4096. The clock is looked at only between calls, and even a body slower than the minimum
    // runs once.
    calls += body();
  } while (Clock::now() - start < minimum);
  // Divides by the time really taken, since the last call runs past the minimum.
  return double(calls) / seconds(Clock::now() - start);
}

struct Movie {
  AviWriter writer;
  WAVEFORMATEX pcm = pcmFormat(1, kSoundRate, 16);
  int frames = 0;
};

// Compressed-looking frames of 1 to 3 KiB and the sound of each frame.
Movie makeMovie(int minutes) {
  Movie movie;
  // The video is added first: frameReads and soundReads later tell the two apart by stream number,
  // 0 for video and 1 for sound.
  const int video = movie.writer.addStream(
      videoStream(bitmapHeader(320, 240, 24, mmioFOURCC('M', 'J', 'P', 'G')), {.rate = kFramesPerSecond}));
  const int sound = movie.writer.addStream(soundStream(movie.pcm));
  std::mt19937 random(7);
  movie.frames = minutes * 60 * kFramesPerSecond;
  const Bytes noise = patternBytes(4096, 1);
  for (int i = 0; i < movie.frames; ++i) {
    // Gives 1024 to 3071 bytes, which stays inside the 4096 bytes of noise. The fixed seed repeats
    // the same sizes in every run.
    const std::size_t size = 1024 + random() % 2048;
    movie.writer.addChunk(video, Bytes(noise.begin(), noise.begin() + std::ptrdiff_t(size)));
    // Divides before it multiplies: 882 samples of 2 bytes, 1764 bytes a chunk.
    movie.writer.addChunk(sound, Bytes(noise.begin(), noise.begin() + kSoundRate / kFramesPerSecond * 2));
  }
  return movie;
}

PAVISTREAM open(const std::string& path, FOURCC type) {
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFileA(&stream, path.c_str(), type, 0, OF_READ, nullptr) != AVIERR_OK) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  return stream;
}

double opensPerSecond(const std::string& path) {
  return rate([&] {
    AVIStreamRelease(open(path, streamtypeVIDEO));
    return 1;
  });
}

struct Read {
  LONG sample;  // in the stream's samples
  LONG count;
  std::uint64_t offset;  // where pread finds the same bytes
  std::uint32_t size;
};

// Random video frames, each one chunk.
std::vector<Read> frameReads(const AviImage& image, std::mt19937& random) {
  // A chunk's position in this list is used as its frame number, so image.chunks has to keep the
  // order in which the chunks were added. The list is never empty here, which the modulo below
  // needs, as minutes is at least 1.
  std::vector<ChunkPlacement> frames;
  for (const ChunkPlacement& c : image.chunks) {
    if (c.stream == 0) frames.push_back(c);
  }
  std::vector<Read> reads;
  // The picks are made before any timing, so the random numbers cost the measured loops nothing.
  for (int i = 0; i < 4096; ++i) {
    const LONG n = LONG(random() % frames.size());
    reads.push_back({n, 1, frames[std::size_t(n)].dataOffset, frames[std::size_t(n)].size});
  }
  return reads;
}

// One frame's worth of sound from a random frame's start, which is one
// chunk: the reads a sound-and-video player makes.
std::vector<Read> soundReads(const AviImage& image, std::mt19937& random) {
  std::vector<ChunkPlacement> chunks;
  for (const ChunkPlacement& c : image.chunks) {
    if (c.stream == 1) chunks.push_back(c);
  }
  std::vector<Read> reads;
  const LONG perChunk = LONG(kSoundRate / kFramesPerSecond);
  for (int i = 0; i < 4096; ++i) {
    const LONG n = LONG(random() % chunks.size());
    // Sound positions count samples, not chunks: chunk 3 starts at sample 3 * 882 = 2646, and 882
    // samples from there are exactly that chunk.
    reads.push_back({n * perChunk, perChunk, chunks[std::size_t(n)].dataOffset, chunks[std::size_t(n)].size});
  }
  return reads;
}

struct Rates {
  double api;
  double pread;
};

// The API and pread in turns, three turns each; the best turn of each.
Rates compareReads(PAVISTREAM stream, int fd, const std::vector<Read>& reads) {
  // Holds the largest chunk, 3071 bytes, many times over, so no read is cut short by the buffer.
  std::vector<std::byte> buffer(64 * 1024);
  Rates best{0, 0};
  for (int turn = 0; turn < 3; ++turn) {
    best.api = std::max(best.api, rate([&] {
      for (const Read& r : reads) {
        // A failed read ends the program, since calls that return early would raise the rate.
        if (AVIStreamRead(stream, r.sample, r.count, buffer.data(), LONG(buffer.size()), nullptr, nullptr) !=
            AVIERR_OK)
          std::exit(1);
      }
      return long(reads.size());
    }));
    best.pread = std::max(best.pread, rate([&] {
      for (const Read& r : reads) {
        if (::pread(fd, buffer.data(), r.size, off_t(r.offset)) != ssize_t(r.size)) std::exit(1);
      }
      return long(reads.size());
    }));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int minutes = 20;
  CLI::App app{"The AVI reader's opens and random reads on a synthetic file", "bench_avifile"};
  bench::addCount(app, "minutes", minutes, "the file's length");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  const Movie movie = makeMovie(minutes);
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps runs at the same time from writing each other's files.
  const std::string base = (dir / ("bench-avifile-" + std::to_string(::getpid()))).string();
  struct Variant {
    const char* what;
    Layout layout;
    std::string path;
  };
  // The idx1 file has to stay first: the random reads below use variants[0] with the offsets kept
  // in idx1Image, which were laid out for that file.
  Variant variants[] = {
      {"idx1", {.index = Index::idx1}, base + "-idx1.avi"},
      {"OpenDML, 64 MiB parts", {.index = Index::openDml, .riffPartBytes = 64u << 20}, base + "-odml.avi"},
      {"no index (scan)", {.index = Index::none}, base + "-scan.avi"},
  };
  AviImage idx1Image;
  for (Variant& v : variants) {
    AviImage image = movie.writer.build(v.layout);
    image.save(v.path);
    if (v.layout.index == Index::idx1) idx1Image = std::move(image);
  }
  AVIFileInit();
  std::printf("%d-minute file: %d frames at %d/s and %u Hz 16-bit mono sound, %.1f MiB\n", minutes,
              movie.frames, kFramesPerSecond, kSoundRate, double(idx1Image.bytes.size()) / (1 << 20));
  std::printf("open + index of the video stream:\n");
  for (const Variant& v : variants) std::printf("  %-24s %8.1f opens/s\n", v.what, opensPerSecond(v.path));

  std::mt19937 random(11);
  const int fd = ::open(variants[0].path.c_str(), O_RDONLY);
  const PAVISTREAM video = open(variants[0].path, streamtypeVIDEO);
  const PAVISTREAM sound = open(variants[0].path, streamtypeAUDIO);
  // Both lists draw from one generator, so the order of these two lines decides which reads each
  // gets.
  const Rates frames = compareReads(video, fd, frameReads(idx1Image, random));
  const Rates slots = compareReads(sound, fd, soundReads(idx1Image, random));
  std::printf("random reads (file in the page cache), best of 3 turns each:\n");
  std::printf("  frames (1-3 KiB)   AVIStreamRead %10.0f/s   pread %10.0f/s   ratio %.2f\n", frames.api,
              frames.pread, frames.api / frames.pread);
  std::printf("  sound (882 bytes)  AVIStreamRead %10.0f/s   pread %10.0f/s   ratio %.2f\n", slots.api,
              slots.pread, slots.api / slots.pread);
  // Both streams are released before AVIFileExit, which closes the library.
  AVIStreamRelease(video);
  AVIStreamRelease(sound);
  ::close(fd);
  AVIFileExit();
  for (const Variant& v : variants) std::filesystem::remove(v.path);
  return 0;
}
