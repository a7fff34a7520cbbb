// What opening a file costs in reads from it: a file without an index is
// scanned in large reads, and a file opened for its video and its sound
// stream is parsed once, while both are open.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "avifile_fixtures.h"
#include "tests/support/file_reads.h"

namespace {

using avitest::Bytes;
using avitest::Library;
using avitest::OpenStream;
using avitest::TempDir;
using namespace testsupport;

TEST(MovieScan, ReadsA100000ChunkFileWithoutAnIndexInReadsOf64KiB) {
  const TempDir dir;
  const Library library;
  AviWriter avi;
  const BITMAPINFOHEADER picture = bitmapHeader(64, 48, 24, mmioFOURCC('M', 'J', 'P', 'G'));
  const int video = avi.addStream(videoStream(picture));
  const WAVEFORMATEX pcm = pcmFormat(1, 8000, 8);
  const int sound = avi.addStream(soundStream(pcm));
  // Sizes of every parity and of up to a few KiB, so that chunk headers
  // fall across the ends of the blocks read.
  std::mt19937 random(5);
  const Bytes noise = patternBytes(4096, 3);
  constexpr int kFrames = 50'000;
  for (int i = 0; i < kFrames; ++i) {
    avi.addChunk(video, Bytes(noise.begin(), noise.begin() + std::ptrdiff_t(random() % 2500)));
    avi.addChunk(sound, Bytes(noise.begin(), noise.begin() + std::ptrdiff_t(1 + random() % 600)));
  }
  const AviImage image = avi.build({.index = Index::none});
  image.save(dir.file("movie.avi"));
  const std::uint64_t movieBytes = image.chunks.back().dataOffset - image.chunks.front().dataOffset;

  LONG frames = 0;
  const std::uint64_t reads = readsDuring([&] {
    const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
    const OpenStream s(dir.file("movie.avi"), streamtypeAUDIO);
    frames = AVIStreamLength(v.get());
  });
  EXPECT_EQ(frames, kFrames);
  EXPECT_LE(reads, movieBytes / 65536 + 100) << "of a file of " << movieBytes << " bytes of movie data";
}

TEST(OpenFiles, AFileOpenedForBothStreamsIsParsedOnceAndAfreshWhenChanged) {
  const TempDir dir;
  const Library library;
  const auto path = dir.file("movie.avi");
  const auto writeMovie = [&](int frames) { avitest::smallMovie(frames, {.index = Index::none}).save(path); };
  writeMovie(20);
  {
    std::optional<OpenStream> video;
    EXPECT_GT(readsDuring([&] { video.emplace(path, streamtypeVIDEO); }), 0u);
    ASSERT_EQ(video->result(), AVIERR_OK);
    std::optional<OpenStream> sound;
    EXPECT_EQ(readsDuring([&] { sound.emplace(path, streamtypeAUDIO); }), 0u)
        << "the sound stream of a file whose video stream is open";
    ASSERT_EQ(sound->result(), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(sound->get()), 20 * 80);

    // Written anew while its streams are open: the next open sees the new file.
    writeMovie(30);
    const OpenStream again(path, streamtypeVIDEO);
    EXPECT_EQ(AVIStreamLength(again.get()), 30);
    EXPECT_EQ(AVIStreamLength(video->get()), 20) << "the stream opened before";
  }
  EXPECT_GT(readsDuring([&] { const OpenStream reopened(path, streamtypeAUDIO); }), 0u)
      << "a file whose streams were all released is parsed again";
}

}  // namespace
