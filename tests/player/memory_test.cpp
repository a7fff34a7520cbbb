// Memory that a header alone decides: a file that claims a huge picture
// takes memory only where the player writes it. Its buffers and surface are
// zero pages until written, and a presentation pass with no new picture
// copies nothing; a picture too large for any video format in use is refused
// before anything is allocated for it. Each case runs in a fresh process (a
// death test that runs the test again from the start) so that its peak
// resident memory is its own and no earlier test's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "player_fixture.h"

namespace playertest {
namespace {

// Growth of peak resident memory allowed while a player opens and presents
// a picture of `pixels` (0 for one refused) before any frame decodes: room
// for the allocator and the decoder's tables, far below the picture's 140 MB
// or more. Under AddressSanitizer also its shadow of each picture buffer, an
// eighth of the buffer, which it writes as the buffer is mapped.
long allowedGrowthKb(std::int64_t pixels) {
  constexpr long kRoom = 16 * 1024;
#if defined(__SANITIZE_ADDRESS__)
  return kRoom + long(4 * pixels / 2 / 1024);
#else
  (void)pixels;
  return kRoom;
#endif
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long statusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream value(line.substr(field.size() + 1));
    long kilobytes = -1;
    value >> kilobytes;
    return kilobytes;
  }
  return -1;
}

// Lowers the peak to the memory resident now, so that the peak after a step
// tells what the step took.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct HugeCase {
  const char* name;
  LONG width;
  LONG height;
  WORD bitCount;
  DWORD compression;
  bool accepted;
};

std::ostream& operator<<(std::ostream& out, const HugeCase& c) { return out << c.name; }

class HugePictures : public PlayerTest, public testing::WithParamInterface<HugeCase> {
 protected:
  // A file of a few hundred bytes: the header's claim and one short frame.
  std::filesystem::path claimingFile(const HugeCase& c) {
    const BITMAPINFOHEADER picture =
        testsupport::bitmapHeader(c.width, c.height, c.bitCount, c.compression);
    testsupport::AviWriter avi;
    const int video = avi.addStream(testsupport::videoStream(picture, {.handler = c.compression}));
    avi.addChunk(video, testsupport::patternBytes(16, 1));
    const auto path = file(std::string(c.name) + ".avi");
    avi.build().save(path);
    return path;
  }

  // Opens the file and presents twice, as the window does before the first
  // tick; ends the process with 0 when the outcome and the memory are as
  // expected, reporting the growth of the peak.
  [[noreturn]] void openAndPresent(const HugeCase& c, const std::filesystem::path& path) {
    auto back = target(512, 384);
    resetPeak();
    const long before = statusKilobytes("VmHWM");
    bool opened = false;
    try {
      PlayerProbe player(path.c_str(), directDraw(), TRUE);
      opened = true;
      player.BltFastTo(0, 0, back.get());
      RECT whole{0, 0, 512, 384};
      player.BltTo(&whole, back.get());
    } catch (const std::exception&) {
    }
    const long grown = statusKilobytes("VmHWM") - before;
    const long allowed = allowedGrowthKb(c.accepted ? std::int64_t(c.width) * c.height : 0);
    std::fprintf(stderr, "%s: %s, peak grew by %ld kB of %ld allowed\n", c.name,
                 opened ? "opened" : "refused", grown, allowed);
    // _Exit skips the fixture's clean-up: this process's own copy of the file goes here.
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
    std::_Exit(opened == c.accepted && before > 0 && grown <= allowed ? 0 : 1);
  }
};

TEST_P(HugePictures, TakeMemoryOnlyWhereItIsWritten) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's calloc writes every byte it gives out";
#endif
  const HugeCase& c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto path = claimingFile(c);
  EXPECT_EXIT(openAndPresent(c, path), testing::ExitedWithCode(0), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Claims, HugePictures,
    testing::Values(HugeCase{"claiming_16000_by_16000", 16000, 16000, 24, BI_RGB, false},
                    HugeCase{"claiming_8000_by_8000", 8000, 8000, 32, BI_RGB, false},
                    HugeCase{"raw_8192_by_4320", 8192, 4320, 32, BI_RGB, true},
                    HugeCase{"huffyuv_16384_by_2160", 16384, 2160, 24,
                             mmioFOURCC('H', 'F', 'Y', 'U'), true}),
    [](const testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace playertest
