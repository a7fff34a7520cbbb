/*
 * Makes sound clips with ffmpeg, decodes them in two independent ways and measures how alike the
 * results are. A clip can go through ffmpeg's own decode to raw samples, or through a
 * DecodedSound, which opens the track, asks the compression manager for a PCM format and lays a
 * decoded stream over it. Both ways yield interleaved 16-bit samples, which compare lines up in
 * time before correlating them. Stream errors are kept as a result code to be checked before
 * reading, while a failed ffmpeg run throws. AVIFileInit is left to the caller.
 */
#include "sound_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "avi_writer.h"

namespace soundtest {

// The text goes through the shell, so callers must quote whatever the shell would otherwise
// interpret.
void ffmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -hide_banner -v error -y " + arguments;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::filesystem::path soundClip(const testsupport::TempDir& dir, const std::string& name,
                                const std::string& sound, int channels, int frequency, double seconds) {
  std::string tones;
  // Channel c gets 220 + 110 * c hertz, so three channels carry 220, 330 and 440, and a swapped
  // channel can be told apart.
  for (int c = 0; c < channels; ++c)
    tones += (c ? "|" : "") + std::string("0.5*sin(") + std::to_string(220 + 110 * c) + "*2*PI*t)";
  const std::filesystem::path file = dir.file(name);
  // Both generated inputs are endless; -t is what ends the file.
  ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i \"aevalsrc=" + tones +
         ":s=" + std::to_string(frequency) + "\" -t " + std::to_string(seconds) +
         " -c:v mpeg4 " + sound + " " + file.string());
  return file;
}

Samples ffmpegDecode(const std::filesystem::path& file) {
  // The raw file lies beside the clip, a.avi giving a.avi.s16, and so goes with the clip's
  // directory.
  const std::filesystem::path raw = file.string() + ".s16";
  ffmpeg("-i " + file.string() + " -map 0:a:0 -c:a pcm_s16le -f s16le " + raw.string());
  const testsupport::Bytes bytes = testsupport::readFile(raw);
  Samples samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// An early return leaves decoded_ null and result_ at an error: AVIERR_NODATA when the track did
// not open, AVIERR_NOCOMPRESSOR when no PCM format was found.
DecodedSound::DecodedSound(const std::filesystem::path& file) {
  if (AVIStreamOpenFromFileA(&source_, file.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) != AVIERR_OK)
    return;
  LONG size = 0;
  AVIStreamReadFormat(source_, 0, nullptr, &size);
  // The first read only asks for the size. The buffer never gets smaller than a WAVEFORMATEX,
  // because sourceFormat() views it as one; a shorter format leaves zeros at the end.
  format_.resize(std::size_t(std::max<LONG>(size, sizeof(WAVEFORMATEX))));
  AVIStreamReadFormat(source_, 0, format_.data(), &size);
  pcm_.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, reinterpret_cast<LPWAVEFORMATEX>(format_.data()), &pcm_, sizeof pcm_,
                       ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR) {
    result_ = AVIERR_NOCOMPRESSOR;
    return;
  }
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeAUDIO;
  options.lpFormat = &pcm_;
  options.cbFormat = sizeof pcm_;
  result_ = AVIMakeCompressedStream(&decoded_, source_, &options, nullptr);
}

// The decoded stream goes first because it was made over the source.
DecodedSound::~DecodedSound() {
  if (decoded_) AVIStreamRelease(decoded_);
  if (source_) AVIStreamRelease(source_);
}

Samples DecodedSound::readAll(LONG samplesPerRead) const {
  Samples samples;
  const LONG length = AVIStreamLength(decoded_);
  // The last read is cut to what is left: 100000 frames at 48000 a time are read as 48000, 48000
  // and 4000.
  for (LONG start = 0; start < length; start += samplesPerRead) {
    const Samples piece = readAt(start, std::min(samplesPerRead, length - start));
    samples.insert(samples.end(), piece.begin(), piece.end());
  }
  return samples;
}

Samples DecodedSound::readAt(LONG start, LONG count) const {
  // Positions and counts are in frames: 500 stereo frames need 1000 values. The result shrinks to
  // what was read, and is empty after an error.
  Samples samples(std::size_t(count) * pcm_.nChannels);
  LONG bytes = 0;
  if (AVIStreamRead(decoded_, start, count, samples.data(), LONG(samples.size() * 2), &bytes, nullptr) !=
      AVIERR_OK)
    bytes = 0;
  samples.resize(std::size_t(bytes) / 2);
  return samples;
}

namespace {

double correlationAt(const Samples& theirs, const Samples& ours, int channels, long lag, long from, long frames,
                     std::size_t& compared) {
  double cross = 0, a = 0, b = 0;
  compared = 0;
  // Starting at -lag keeps f + lag from going negative: with a lag of -100 the first frame
  // compared is 100.
  for (long f = std::max(from, -lag); f < from + frames && f + lag < long(ours.size() / channels) &&
                                      f < long(theirs.size() / channels);
       ++f, ++compared) {
    for (int c = 0; c < channels; ++c) {
      const double x = theirs[std::size_t(f * channels + c)];
      const double y = ours[std::size_t((f + lag) * channels + c)];
      cross += x * y, a += x * x, b += y * y;
    }
  }
  // Silence would divide by zero: two silent stretches count as equal, one alone as unlike.
  if (a == 0 || b == 0) return a == b ? 1 : 0;
  return cross / std::sqrt(a * b);
}

}  // namespace

// The lag is found on a stretch of 4096 frames a little way in, past any
// encoder's start; the correlation is then over everything both hold.
Likeness compare(const Samples& theirs, const Samples& ours, int channels, long maxLag) {
  const long frames = long(std::min(theirs.size(), ours.size()) / std::size_t(channels));
  const long window = std::min(4096L, frames / 2);
  // Short clips move the stretch back to fit: 1000 frames give a window of 500 starting at 500 at
  // the latest.
  const long from = std::min(maxLag + 2048, frames - window);
  // -2 lies below any correlation, so the first lag is always taken; on a tie the earlier lag
  // stays.
  Likeness best{-2, 0, 0};
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    std::size_t compared = 0;
    const double correlation = correlationAt(theirs, ours, channels, lag, std::max(from, 0L), window, compared);
    if (correlation > best.correlation) best = {correlation, lag, compared};
  }
  best.correlation = correlationAt(theirs, ours, channels, best.lag, 0, frames, best.compared);
  return best;
}

}  // namespace soundtest
