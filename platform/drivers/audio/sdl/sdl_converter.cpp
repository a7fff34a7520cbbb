// Sample-format, channel and rate conversion through SDL_AudioStream, which
// needs no audio device: every driver's buffers convert through it.
#include <SDL.h>

#include <memory>

#include "platform/dsound/audio_driver.h"

namespace platform::dsound {
namespace {

// Owns the stream it is given and frees it in the destructor. Copying is deleted because two
// converters holding one stream would free it twice.
class SdlConverter final : public FormatConverter {
 public:
  explicit SdlConverter(SDL_AudioStream* stream) : stream_(stream) {}
  ~SdlConverter() override { SDL_FreeAudioStream(stream_); }
  SdlConverter(const SdlConverter&) = delete;
  SdlConverter& operator=(const SdlConverter&) = delete;

  bool put(const BYTE* input, std::size_t bytes) override {
    return SDL_AudioStreamPut(stream_, input, int(bytes)) == 0;
  }
  std::size_t availableBytes() const override {
    return std::size_t(SDL_AudioStreamAvailable(stream_));
  }
  // SDL returns the bytes it wrote, or a negative number on error. An error and an empty stream
  // both come out as 0.
  std::size_t get(std::int16_t* out, std::size_t bytes) override {
    const int got = SDL_AudioStreamGet(stream_, out, int(bytes));
    return got > 0 ? std::size_t(got) : 0;
  }
  // The stream may hold back the tail of its input to resample it with what follows; flushing
  // makes that tail available to get().
  void flush() override { SDL_AudioStreamFlush(stream_); }
  void clear() override { SDL_AudioStreamClear(stream_); }

 private:
  SDL_AudioStream* const stream_;
};

std::unique_ptr<FormatConverter> makeSdlConverter(const PcmFormat& from, const DeviceFormat& to) {
  // 8-bit samples are read as unsigned, every other depth as signed 16-bit little-endian. The
  // output side is 16-bit in the machine's own byte order.
  const SDL_AudioFormat input = from.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  SDL_AudioStream* stream = SDL_NewAudioStream(input, Uint8(from.channels), int(from.frequency),
                                               AUDIO_S16SYS, Uint8(to.channels), int(to.frequency));
  if (stream == nullptr) return nullptr;
  return std::make_unique<SdlConverter>(stream);
}

}  // namespace

const FormatConversion sdlFormatConversion{&makeSdlConverter};

}  // namespace platform::dsound
