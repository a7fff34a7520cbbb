// Sound tracks for the converter's and the decoded stream's tests: AVI
// files that ffmpeg writes with a tone in each channel, ffmpeg's own decode
// of their sound, a decoded stream over a file's sound, and the measure
// that compares two decodes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "avifile.h"
#include "msacm.h"
#include "temp_dir.h"

namespace soundtest {

using Samples = std::vector<std::int16_t>;

// Runs `ffmpeg -nostdin -v error -y <arguments>`; throws when it fails.
void ffmpeg(const std::string& arguments);

// `seconds` of a small picture and a tone of its own frequency in each of
// `channels` channels at `frequency`, the sound encoded with ffmpeg's
// options `sound` (e.g. "-c:a libmp3lame -b:a 128k").
std::filesystem::path soundClip(const testsupport::TempDir& dir, const std::string& name,
                                const std::string& sound, int channels, int frequency,
                                double seconds = 2);

// ffmpeg's decode of the file's first sound stream, 16-bit, in its own
// channels and rate.
Samples ffmpegDecode(const std::filesystem::path& file);

// The file's first sound stream and a decoded stream over it in the PCM
// that the manager suggests; both released at the end.
class DecodedSound {
 public:
  explicit DecodedSound(const std::filesystem::path& file);
  ~DecodedSound();
  DecodedSound(const DecodedSound&) = delete;
  DecodedSound& operator=(const DecodedSound&) = delete;

  HRESULT result() const { return result_; }  // of AVIMakeCompressedStream
  PAVISTREAM source() const { return source_; }
  PAVISTREAM decoded() const { return decoded_; }
  const WAVEFORMATEX& pcm() const { return pcm_; }
  const WAVEFORMATEX& sourceFormat() const { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }

  // Every sample, `samplesPerRead` at a time.
  Samples readAll(LONG samplesPerRead) const;
  // `count` samples from `start`, in one read.
  Samples readAt(LONG start, LONG count) const;

 private:
  PAVISTREAM source_ = nullptr;
  PAVISTREAM decoded_ = nullptr;
  std::vector<BYTE> format_;
  WAVEFORMATEX pcm_{};
  HRESULT result_ = AVIERR_NODATA;
};

struct Likeness {
  double correlation;   // of the two, the second moved by `lag` frames
  long lag;             // frames by which `ours` is late
  std::size_t compared; // frames compared
};

// The lag within ±maxLag frames at which `ours` best matches `theirs`
// (`channels` interleaved), and the correlation there.
Likeness compare(const Samples& theirs, const Samples& ours, int channels, long maxLag);

}  // namespace soundtest
