// Files cut short and files with corrupted bytes, at every place: each
// gives a clear result, never a crash, a hang or an allocation beyond a
// small multiple of the file's size. Runs alone in its own executable, as it
// replaces operator new to watch allocations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "avifile_fixtures.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largestAllocation{0};

}  // namespace

// The replacement pairs malloc with free; GCC cannot see that the two
// replaced operators belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using avitest::Bytes;
using avitest::Library;
using avitest::TempDir;
using namespace testsupport;

const HRESULT kKnownResults[] = {AVIERR_OK,       AVIERR_BADFORMAT, AVIERR_MEMORY,
                                 AVIERR_FILEREAD, AVIERR_FILEOPEN,  AVIERR_NODATA,
                                 AVIERR_BUFFERTOOSMALL};

bool known(HRESULT result) {
  return std::find(std::begin(kKnownResults), std::end(kKnownResults), result) != std::end(kKnownResults);
}

// What a caller allocates, from malloc so that the watch on operator new
// sees the library's allocations alone.
class CallerBuffer {
 public:
  explicit CallerBuffer(std::size_t size) : size_(size), bytes_(std::malloc(size ? size : 1)) {
    if (!bytes_) throw std::bad_alloc();
  }
  ~CallerBuffer() { std::free(bytes_); }
  CallerBuffer(const CallerBuffer&) = delete;
  CallerBuffer& operator=(const CallerBuffer&) = delete;
  void* data() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  void* bytes_;
};

// Opens every stream and reads all it offers, checking that each result is
// one of the library's and each count within what was asked.
void exercise(const std::filesystem::path& path, const std::string& what) {
  for (LONG n = 0; n < 4; ++n) {
    PAVISTREAM stream = nullptr;
    const HRESULT opened = AVIStreamOpenFromFileA(&stream, path.c_str(), 0, n, OF_READ, nullptr);
    ASSERT_TRUE(known(opened)) << what << ": open gave " << std::hex << opened;
    if (opened != AVIERR_OK) continue;
    AVISTREAMINFOA info{};
    EXPECT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK) << what;
    LONG formatSize = -1;
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, nullptr, &formatSize), AVIERR_OK) << what;
    const CallerBuffer format(std::size_t(std::max<LONG>(formatSize, 0)));
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, format.data(), &formatSize), AVIERR_OK) << what;
    const LONG length = AVIStreamLength(stream);
    EXPECT_EQ(DWORD(length), info.dwLength) << what;
    const CallerBuffer buffer(std::max({info.dwSuggestedBufferSize, info.dwSampleSize, DWORD(64)}));
    const LONG perRead = info.dwSampleSize ? LONG(buffer.size() / info.dwSampleSize) : 1;
    for (LONG start = 0; start < length; start += perRead) {
      LONG bytes = -1, samples = -1;
      const HRESULT read =
          AVIStreamRead(stream, start, perRead, buffer.data(), LONG(buffer.size()), &bytes, &samples);
      ASSERT_TRUE(read == AVIERR_OK || read == AVIERR_FILEREAD)
          << what << ": read at " << start << " gave " << std::hex << read;
      EXPECT_LE(bytes, LONG(buffer.size())) << what;
      EXPECT_LE(samples, perRead) << what;
    }
    EXPECT_EQ(AVIStreamRead(stream, length, 1, buffer.data(), LONG(buffer.size()), nullptr, nullptr),
              AVIERR_NODATA)
        << what;
    AVIStreamRelease(stream);
  }
}

std::vector<std::pair<std::string, AviImage>> fixtures() {
  AviWriter avi;
  const BITMAPINFOHEADER picture = bitmapHeader(4, 3, 8);
  const int video = avi.addStream(videoStream(picture, {.name = "video"}, Bytes(64)));
  const WAVEFORMATEX pcm = pcmFormat(2, 8000, 16);
  const int sound = avi.addStream(soundStream(pcm, {}, 16));
  WAVEFORMATEX compressed = pcmFormat(1, 8000, 16);
  compressed.wFormatTag = 0x55;
  const int vbr = avi.addStream(soundStream(compressed, {.sampleSize = 0}));
  for (int i = 0; i < 8; ++i) {
    avi.addChunk(video, i == 3 ? Bytes{} : uncompressedFrame(picture, i));
    avi.addChunk(sound, pcmSound(pcm, std::size_t(5 + i), i));
    avi.addChunk(vbr, patternBytes(std::size_t(7 + i), i));
    if (i == 4) avi.addChunk(video, Bytes(5), "pc");
  }
  return {
      {"idx1, rec lists, JUNK", avi.build({.index = Index::idx1, .recLists = true, .junk = true})},
      {"absolute idx1", avi.build({.index = Index::idx1Absolute})},
      {"no index", avi.build({.index = Index::none, .junk = true})},
      {"OpenDML in parts with idx1",
       avi.build({.index = Index::openDml, .riffPartBytes = 200, .idx1WithOpenDml = true})},
  };
}

// Whether the four bytes at `at` all lie in one chunk's payload, which no
// reader parses.
bool insidePayload(const AviImage& image, std::size_t at) {
  return std::any_of(image.chunks.begin(), image.chunks.end(), [at](const ChunkPlacement& c) {
    return at >= c.dataOffset && at + 4 <= c.dataOffset + c.size;
  });
}

// Runs `body` while watching allocations; checks the largest against the
// file's size.
template <typename Body>
void withinAllocationBound(std::size_t fileSize, const std::string& what, Body body) {
  largestAllocation = 0;
  watching = true;
  body();
  watching = false;
  EXPECT_LE(largestAllocation.load(), 4 * fileSize + 4096) << what << ": the largest allocation";
}

// The fixture file, changed in place between runs: rewriting a whole file
// for each of the many cases would cost most of the test's time.
class FileOnDisk {
 public:
  FileOnDisk(const std::filesystem::path& path, const Bytes& bytes) : path_(path) {
    AviImage{bytes, {}}.save(path);
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
  }
  ~FileOnDisk() { ::close(fd_); }
  FileOnDisk(const FileOnDisk&) = delete;
  FileOnDisk& operator=(const FileOnDisk&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void truncate(std::size_t length) { ASSERT_EQ(::ftruncate(fd_, off_t(length)), 0); }
  void write(std::size_t at, const void* bytes, std::size_t size) {
    ASSERT_EQ(::pwrite(fd_, bytes, size, off_t(at)), ssize_t(size));
  }

 private:
  std::filesystem::path path_;
  int fd_;
};

TEST(CorruptFiles, CutAtEveryByteGiveResultsNotCrashes) {
  const TempDir dir;
  const Library library;
  for (const auto& [name, image] : fixtures()) {
    FileOnDisk file(dir.file("cut.avi"), image.bytes);
    for (std::size_t length = image.bytes.size(); length-- > 0;) {
      const std::string what = name + " cut to " + std::to_string(length) + " bytes";
      file.truncate(length);
      withinAllocationBound(length, what, [&] { exercise(file.path(), what); });
      if (HasFatalFailure()) return;
    }
  }
}

TEST(CorruptFiles, FieldsOverwrittenAtEveryPlaceGiveResultsNotCrashes) {
  const TempDir dir;
  const Library library;
  const std::uint32_t values[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x00010000};
  for (const auto& [name, image] : fixtures()) {
    FileOnDisk file(dir.file("corrupt.avi"), image.bytes);
    for (std::size_t at = 0; at + 4 <= image.bytes.size(); ++at) {
      if (insidePayload(image, at)) continue;
      for (const std::uint32_t value : values) {
        const std::string what = name + " with " + std::to_string(value) + " at " + std::to_string(at);
        file.write(at, &value, 4);
        withinAllocationBound(image.bytes.size(), what, [&] { exercise(file.path(), what); });
        file.write(at, &image.bytes[at], 4);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
