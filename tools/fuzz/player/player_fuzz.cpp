// Fuzzes the whole way from a file to the screen: each input is a file (in
// memory) opened as the Open command opens it, and a player that comes is
// played through on the manual clock with the window's presentation passes,
// on a display chosen by the input's length. Anything but a player or one
// of the system's messages is a crash. Run: fuzz_player [corpus folder]
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "avifile.h"
#include "playback_rig.h"

namespace {

using std::chrono::milliseconds;

// Through to the end and into the restart, but never longer than this.
constexpr milliseconds kLongestPlay{2000};
constexpr milliseconds kShortestPlay{100};

// The video stream's length in time, and one frame more.
milliseconds playThrough(const std::string& path) {
  milliseconds length = kShortestPlay;
  AVIFileInit();
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) == AVIERR_OK) {
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream, &info, sizeof info);
    if (info.dwRate != 0) {
      const std::uint64_t ms = (std::uint64_t(info.dwLength) + 1) * info.dwScale * 1000 / info.dwRate;
      length = milliseconds(std::clamp<std::uint64_t>(ms, kShortestPlay.count(), kLongestPlay.count()));
    }
    AVIStreamRelease(stream);
  }
  AVIFileExit();
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("avi", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  hostile::Outcome outcome;
  {
    hostile::PlaybackRig rig({.display = hostile::displayFormat(size)});
    outcome = rig.openAndPlay(path, playThrough(path));
  }
  ::close(fd);
  const bool ended = outcome.timerError.empty() && (outcome.player || hostile::isSystemMessage(outcome.failure));
  if (!ended) {
    std::fprintf(stderr, "the file ended with: %s\n", outcome.summary().c_str());
    __builtin_trap();
  }
  return 0;
}
