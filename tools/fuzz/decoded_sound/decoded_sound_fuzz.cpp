// Fuzzes decoded sound streams: each input becomes a file (in memory),
// whose first sound stream is decoded to the PCM the manager suggests and
// read as the sound player reads it, a chunk at a time, with jumps back to
// the start and ahead, as after a restart or passed-over chunks. Reads stop
// after a few seconds of sound, which any decoding fault shows within.
//   Run: fuzz_decoded_sound [corpus folder]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avifile.h"
#include "msacm.h"
#include "tools/fuzz/memory_file.h"

namespace {

constexpr LONG kSecondsRead = 4;

void readDecoded(PAVISTREAM decoded, const WAVEFORMATEX& pcm) {
  const LONG length = AVIStreamLength(decoded);
  const LONG chunk = LONG(std::max<DWORD>(pcm.nSamplesPerSec / 25, 1));
  std::vector<BYTE> buffer(std::size_t(chunk) * pcm.nBlockAlign);
  const LONG end = std::min<LONG>(length, LONG(std::min<std::int64_t>(pcm.nSamplesPerSec * kSecondsRead, 0x7FFFFFFF)));
  for (LONG start = 0; start < end; start += chunk)
    AVIStreamRead(decoded, start, chunk, buffer.data(), LONG(buffer.size()), nullptr, nullptr);
  // A restart, chunks passed over, a read near the end and one past it.
  for (const LONG at : {LONG(0), chunk * 3, chunk * 40, length - chunk, length / 2, length}) {
    if (at >= 0) AVIStreamRead(decoded, at, chunk, buffer.data(), LONG(buffer.size()), nullptr, nullptr);
  }
}

void decodeFirstSoundStream(const std::string& path) {
  PAVISTREAM source = nullptr;
  if (AVIStreamOpenFromFileA(&source, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) != AVIERR_OK) return;
  LONG size = 0;
  AVIStreamReadFormat(source, 0, nullptr, &size);
  std::vector<BYTE> format(std::size_t(std::max<LONG>(size, sizeof(WAVEFORMATEX))));
  AVIStreamReadFormat(source, 0, format.data(), &size);
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, reinterpret_cast<LPWAVEFORMATEX>(format.data()), &pcm, sizeof pcm,
                       ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR) {
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeAUDIO;
    options.lpFormat = &pcm;
    options.cbFormat = sizeof pcm;
    PAVISTREAM decoded = nullptr;
    if (AVIMakeCompressedStream(&decoded, source, &options, nullptr) == AVIERR_OK) {
      readDecoded(decoded, pcm);
      AVIStreamRelease(decoded);
    }
  }
  AVIStreamRelease(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = (AVIFileInit(), true);
  (void)initialised;
  const fuzz::MemoryFile file(data, size);
  if (file.ok()) decodeFirstSoundStream(file.path());
  return 0;
}
