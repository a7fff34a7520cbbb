/*
 * Builds a small interleaved movie in memory and reads streams back whole through the AVIFile
 * calls. The readers ask for a size, allocate, then read, and check the counts reported. They
 * return values, which rules out gtest's ASSERT macros, so a failed check is recorded and reading
 * goes on.
 */
#include "avifile_fixtures.h"

namespace avitest {

// stream_ is declared before result_, so its null initialiser has run by the time this call stores
// the handle. In the other order the null would overwrite the handle and the destructor would
// release nothing.
OpenStream::OpenStream(const std::filesystem::path& path, FOURCC type, LONG n)
    : result_(AVIStreamOpenFromFileA(&stream_, path.c_str(), type, n, OF_READ, nullptr)) {}

testsupport::AviImage smallMovie(int frames, const testsupport::Layout& layout) {
  using namespace testsupport;
  AviWriter avi;
  const BITMAPINFOHEADER picture = bitmapHeader(8, 6, 24);
  const int video = avi.addStream(videoStream(picture));
  const WAVEFORMATEX pcm = pcmFormat(1, 8000, 16);
  const int sound = avi.addStream(soundStream(pcm));
  for (int i = 0; i < frames; ++i) {
    avi.addChunk(video, uncompressedFrame(picture, i));
    // 80 samples at 8000 Hz last 10 ms.
    avi.addChunk(sound, pcmSound(pcm, 80, i));
  }
  return avi.build(layout);
}

AVISTREAMINFOA OpenStream::info() const {
  AVISTREAMINFOA info{};
  EXPECT_EQ(AVIStreamInfoA(stream_, &info, sizeof info), AVIERR_OK);
  return info;
}

Bytes OpenStream::format() const {
  LONG size = -1;
  EXPECT_EQ(AVIStreamReadFormat(stream_, 0, nullptr, &size), AVIERR_OK);
  // A size still at -1 after a failed query becomes 0 here; converted to size_t unclamped, it
  // would ask for an enormous buffer.
  Bytes format(std::size_t(std::max<LONG>(size, 0)));
  EXPECT_EQ(AVIStreamReadFormat(stream_, 0, format.data(), &size), AVIERR_OK);
  EXPECT_EQ(size, LONG(format.size())) << "the bytes copied";
  return format;
}

std::vector<Bytes> readAllChunks(PAVISTREAM stream) {
  std::vector<Bytes> chunks;
  const LONG length = AVIStreamLength(stream);
  for (LONG n = 0; n < length; ++n) {
    LONG needed = -1;
    EXPECT_EQ(AVIStreamRead(stream, n, 1, nullptr, 0, &needed, nullptr), AVIERR_OK) << "sample " << n;
    Bytes chunk(std::size_t(std::max<LONG>(needed, 0)));
    LONG bytes = -1, samples = -1;
    EXPECT_EQ(AVIStreamRead(stream, n, 1, chunk.data(), needed, &bytes, &samples), AVIERR_OK)
        << "sample " << n;
    EXPECT_EQ(bytes, needed) << "sample " << n;
    EXPECT_EQ(samples, 1) << "sample " << n;
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

Bytes readAllBytes(PAVISTREAM stream, LONG samplesPerRead) {
  AVISTREAMINFOA info{};
  EXPECT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  const LONG length = AVIStreamLength(stream);
  Bytes all(std::size_t(length) * info.dwSampleSize);
  // samplesPerRead must be positive or the loop never advances. With length 10 and 4 per read, the
  // starts are 0, 4 and 8, and the last read must report 2 samples.
  for (LONG start = 0; start < length; start += samplesPerRead) {
    LONG bytes = -1, samples = -1;
    const LONG room = LONG(all.size() - std::size_t(start) * info.dwSampleSize);
    EXPECT_EQ(AVIStreamRead(stream, start, samplesPerRead, all.data() + std::size_t(start) * info.dwSampleSize,
                            room, &bytes, &samples),
              AVIERR_OK)
        << "from sample " << start;
    EXPECT_EQ(samples, std::min(samplesPerRead, length - start)) << "from sample " << start;
    EXPECT_EQ(bytes, samples * LONG(info.dwSampleSize)) << "from sample " << start;
  }
  return all;
}

Bytes concatenate(const std::vector<Bytes>& pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

}  // namespace avitest
