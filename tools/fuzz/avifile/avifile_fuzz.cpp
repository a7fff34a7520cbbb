// Fuzzes the AVI reader: each input becomes a file (in memory), whose
// streams are opened and read whole. Run: fuzz_avifile [corpus folder]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avifile.h"
#include "tools/fuzz/memory_file.h"

namespace {

void readStream(PAVISTREAM stream) {
  AVISTREAMINFOA info{};
  AVIStreamInfoA(stream, &info, sizeof info);
  // The first call asks only for the format's size, the second fills a buffer of that size; a size
  // of zero or less gives an empty one.
  LONG size = 0;
  AVIStreamReadFormat(stream, 0, nullptr, &size);
  std::vector<std::byte> format(std::size_t(size > 0 ? size : 0));
  AVIStreamReadFormat(stream, 0, format.data(), &size);
  // At least one byte and one whole sample, so perRead is never 0 and the loop moves on. A
  // suggested 1000 bytes with 4-byte samples reads 250 at a time; sample size 0 reads singly.
  std::vector<std::byte> buffer(std::max<DWORD>({info.dwSuggestedBufferSize, info.dwSampleSize, 1}));
  const LONG perRead = info.dwSampleSize ? LONG(buffer.size() / info.dwSampleSize) : 1;
  const LONG length = AVIStreamLength(stream);
  for (LONG start = 0; start < length; start += perRead) {
    AVIStreamRead(stream, start, perRead, buffer.data(), LONG(buffer.size()), nullptr, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A static initialiser runs once per process, so the library is set up on the first input only.
  static const bool initialised = (AVIFileInit(), true);
  (void)initialised;
  const fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  const std::string path = file.path();
  // Type 0 asks for streams of whatever kind, by number; one that does not open is passed over and
  // the next still tried.
  for (LONG n = 0; n < 4; ++n) {
    PAVISTREAM stream = nullptr;
    if (AVIStreamOpenFromFileA(&stream, path.c_str(), 0, n, OF_READ, nullptr) != AVIERR_OK) continue;
    readStream(stream);
    AVIStreamRelease(stream);
  }
  return 0;
}
