/*
 * Turns a file's first sound stream into one vector of signed 16-bit samples. The stream's format
 * is checked first, and the conversion rests on that check; blocks are then read in order, each
 * converted and appended to the same track. A stream that doesn't open or isn't plain PCM gives
 * none, while a read that fails midway ends the track there.
 */
#include "sound_track.h"

#include <cstring>

#include "avi_library.h"
#include "wave.h"

namespace probe {
namespace {

constexpr LONG kSamplesPerRead = 1 << 16;

std::optional<WAVEFORMATEX> pcmFormat(PAVISTREAM stream) {
  WAVEFORMATEX format{};
  LONG size = sizeof format;
  if (AVIStreamReadFormat(stream, 0, &format, &size) != AVIERR_OK) return std::nullopt;
  const bool pcm = format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels > 0 &&
                   (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
                   format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
  return pcm ? std::optional(format) : std::nullopt;
}

void appendSamples(const std::vector<BYTE>& bytes, LONG count, WORD bits,
                   std::vector<std::int16_t>& out) {
  if (bits == 8) {
    // Eight-bit PCM is unsigned around 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512.
    for (LONG i = 0; i < count; ++i) out.push_back(std::int16_t((int(bytes[i]) - 128) * 256));
    return;
  }
  // The count is in bytes, so half of it is the number of samples.
  for (LONG i = 0; i < count / 2; ++i) {
    std::int16_t sample;
    std::memcpy(&sample, &bytes[std::size_t(i) * 2], sizeof sample);
    out.push_back(sample);
  }
}

}  // namespace

std::optional<SoundTrack> readSoundTrack(const char* path) {
  const AviLibrary library;
  const StreamHandle stream = openStream(path, streamtypeAUDIO, 0);
  if (!stream) return std::nullopt;
  const auto format = pcmFormat(stream.get());
  if (!format) return std::nullopt;
  SoundTrack track{format->nSamplesPerSec, format->nChannels, {}};
  const LONG length = AVIStreamLength(stream.get());
  std::vector<BYTE> block(std::size_t(kSamplesPerRead) * format->nBlockAlign);
  for (LONG start = 0; start < length;) {
    LONG bytes = 0;
    LONG samples = 0;
    if (AVIStreamRead(stream.get(), start, kSamplesPerRead, block.data(), LONG(block.size()),
                      &bytes, &samples) != AVIERR_OK ||
        samples <= 0)
      break;
    appendSamples(block, bytes, format->wBitsPerSample, track.samples);
    // Moves on by what was actually read, as a read may give fewer samples than asked for.
    start += samples;
  }
  return track;
}

}  // namespace probe
