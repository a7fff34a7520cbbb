// Fuzzes the AVI reader: each input becomes a file (in memory), whose
// streams are opened and read whole. Run: fuzz_avifile [corpus folder]
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avifile.h"

namespace {

// Asks for the format twice: the first call, with no buffer, yields only the size, and the second
// fills a block of that size. A size of zero or less gives an empty block.
void readStream(PAVISTREAM stream) {
  AVISTREAMINFOA info{};
  AVIStreamInfoA(stream, &info, sizeof info);
  LONG size = 0;
  AVIStreamReadFormat(stream, 0, nullptr, &size);
  std::vector<std::byte> format(std::size_t(size > 0 ? size : 0));
  AVIStreamReadFormat(stream, 0, format.data(), &size);
  std::vector<std::byte> buffer(std::max<DWORD>({info.dwSuggestedBufferSize, info.dwSampleSize, 1}));
  // With a suggested buffer of 4096 bytes and samples of 4, each read asks for 1024 samples. A
  // sample size of 0 means samples that vary in size, read one at a time.
  const LONG perRead = info.dwSampleSize ? LONG(buffer.size() / info.dwSampleSize) : 1;
  const LONG length = AVIStreamLength(stream);
  for (LONG start = 0; start < length; start += perRead) {
    AVIStreamRead(stream, start, perRead, buffer.data(), LONG(buffer.size()), nullptr, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = (AVIFileInit(), true);
  (void)initialised;
  const int fd = ::memfd_create("avi", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  for (LONG n = 0; n < 4; ++n) {
    PAVISTREAM stream = nullptr;
    // Type 0 matches streams of any type, and one that fails to open does not stop the later ones
    // from being tried.
    if (AVIStreamOpenFromFileA(&stream, path.c_str(), 0, n, OF_READ, nullptr) != AVIERR_OK) continue;
    readStream(stream);
    AVIStreamRelease(stream);
  }
  ::close(fd);
  return 0;
}
