// Two streams of one file used at once from two threads, one each, while a
// third opens and releases streams of the same file.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "avifile_fixtures.h"

namespace {

using avitest::Bytes;
using avitest::Library;
using avitest::OpenStream;
using avitest::TempDir;
using namespace testsupport;

// The two long-lived streams are opened before the threads start, and each is then used by one
// thread alone, so what the threads have in common is the file and the library behind it.
// Mismatches are counted in atomics and checked after the joins.
TEST(AviStreamThreads, TwoStreamsOfOneFileReadAtOnceFromTwoThreads) {
  const TempDir dir;
  const Library library;
  AviWriter avi;
  const BITMAPINFOHEADER picture = bitmapHeader(16, 8, 24);
  const int video = avi.addStream(videoStream(picture));
  const WAVEFORMATEX pcm = pcmFormat(2, 22050, 16);
  const int sound = avi.addStream(soundStream(pcm));
  std::vector<Bytes> frames;
  Bytes soundData;
  for (int i = 0; i < 40; ++i) {
    frames.push_back(uncompressedFrame(picture, i));
    avi.addChunk(video, frames.back());
    // 882 samples are one frame's time at 22050 a second and 25 frames a second, or 3528 bytes.
    const Bytes piece = pcmSound(pcm, 882, i);
    soundData.insert(soundData.end(), piece.begin(), piece.end());
    avi.addChunk(sound, piece);
  }
  avi.build({.recLists = true}).save(dir.file("movie.avi"));
  const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
  const OpenStream s(dir.file("movie.avi"), streamtypeAUDIO);
  ASSERT_EQ(v.result(), AVIERR_OK);
  ASSERT_EQ(s.result(), AVIERR_OK);

  constexpr int kPasses = 20;
  std::atomic<bool> reading{true};
  std::atomic<int> videoMismatches{0}, soundMismatches{0}, failedOpens{0};
  std::thread videoThread([&] {
    for (int pass = 0; pass < kPasses; ++pass) {
      if (avitest::readAllChunks(v.get()) != frames) ++videoMismatches;
    }
  });
  std::thread soundThread([&] {
    for (int pass = 0; pass < kPasses; ++pass) {
      // The slot-sized reads a sound player makes, one frame's worth each.
      if (avitest::readAllBytes(s.get(), 882) != soundData) ++soundMismatches;
    }
  });
  std::thread opener([&] {
    while (reading) {
      // Opened and released on each turn, so both happen repeatedly beside the reads.
      const OpenStream other(dir.file("movie.avi"), streamtypeVIDEO);
      if (other.result() != AVIERR_OK || AVIStreamLength(other.get()) != 40) ++failedOpens;
    }
  });
  videoThread.join();
  soundThread.join();
  // Cleared after both readers have finished and before the opener is joined; the opener would
  // otherwise loop for ever and its join would not return.
  reading = false;
  opener.join();
  EXPECT_EQ(videoMismatches, 0) << "video passes that read wrong frames";
  EXPECT_EQ(soundMismatches, 0) << "sound passes that read wrong bytes";
  EXPECT_EQ(failedOpens, 0) << "opens beside the reads that failed";
}

}  // namespace
