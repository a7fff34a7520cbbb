// Decompressors used from several threads: the player begins on the UI
// thread and decodes on the timer thread, two players decode at once, and
// a close may come while another thread is inside a call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "vcm_fixtures.h"

using namespace vcmtest;
using namespace std::chrono_literals;

namespace {

VideoStream mpeg4Clip() {
  TempDir dir;
  return readVideoStream(ffmpegClip(dir, "-c:v mpeg4 -vtag XVID", 96, 64, 8));
}

std::vector<Bytes> decodeAll(Decoding& decoding, const VideoStream& video) {
  std::vector<Bytes> pictures;
  for (const Bytes& frame : video.frames) {
    EXPECT_EQ(decoding.decode(frame), ICERR_OK);
    pictures.push_back(decoding.picture());
  }
  return pictures;
}

TEST(VcmThreads, TwoDecompressorsAtOnceEachOnItsOwnThread) {
  const VideoStream video = mpeg4Clip();
  Decoding reference(video.format, video.handler, k32);
  const auto expected = decodeAll(reference, video);

  std::vector<std::vector<Bytes>> got(2);
  {
    std::vector<std::jthread> threads;
    for (auto& pictures : got)
      threads.emplace_back([&] {
        // Opened and begun here, decoded on another thread, as the player does.
        Decoding decoding(video.format, video.handler, k32);
        std::jthread timer([&] {
          for (int pass = 0; pass < 5; ++pass) pictures = decodeAll(decoding, video);
        });
      });
  }
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected) << "decompressor " << i;
}

TEST(VcmThreads, ACloseDuringDecodingOnAnotherThreadEndsItCleanly) {
  const VideoStream video = mpeg4Clip();
  auto decoding = std::make_unique<Decoding>(video.format, video.handler, k32);
  const HIC hic = decoding->hic();
  std::atomic<int> decoded = 0;
  std::atomic<LRESULT> last = ICERR_OK;
  std::jthread timer([&] {
    for (std::size_t n = 0;; n = (n + 1) % video.frames.size()) {
      const LRESULT result = decoding->decode(video.frames[n]);
      last = result;
      if (result != ICERR_OK) return;
      ++decoded;
    }
  });
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (decoded < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_GE(decoded, 3) << "the decoding thread made no progress";
  EXPECT_EQ(ICClose(hic), ICERR_OK);
  timer.join();
  EXPECT_EQ(last, ICERR_BADHANDLE) << "what the decoding thread got once the handle was closed";
  EXPECT_TRUE(decoding->guardIntact());
}

}  // namespace
