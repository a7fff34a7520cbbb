/*
 * Turns a ClipContents into an AVI file on disk. The wanted streams are declared first, then each
 * colour adds a picture chunk and a matching stretch of sound, and the finished file is saved in
 * one go.
 */
#include "clip_files.h"

#include <cstring>

#include "tests/support/avi_writer.h"

namespace mainwnd_test {
namespace {

constexpr WORD kMpegLayer3 = 0x0055;
constexpr std::size_t kSoundPerFrame = 882;  // 22050 samples a second at 25 frames
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;

// Also the payload of a frame in a format nothing decodes.
testsupport::Bytes onePlainColour(std::uint32_t colour) {
  testsupport::Bytes frame(std::size_t(kWidth * kHeight * 4));
  for (std::size_t i = 0; i + 4 <= frame.size(); i += 4) std::memcpy(&frame[i], &colour, 4);
  return frame;
}

}  // namespace

void writeClip(const std::filesystem::path& path, const ClipContents& contents) {
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(kWidth, kHeight, 32, contents.compression);
  WAVEFORMATEX sound = testsupport::pcmFormat(1, 22050, 16);
  // Only the format tag changes. The chunks below still carry the 16-bit samples, which is enough
  // to make the track count as compressed.
  if (contents.sound == ClipContents::Sound::compressed) sound.wFormatTag = kMpegLayer3;

  testsupport::AviWriter avi;
  // An index of -1 marks a stream that was left out, and the loop below skips its chunks.
  const int video = contents.video ? avi.addStream(testsupport::videoStream(picture, {.rate = 25})) : -1;
  const int track =
      contents.sound != ClipContents::Sound::none ? avi.addStream(testsupport::soundStream(sound)) : -1;
  for (std::size_t n = 0; n < contents.frameColours.size(); ++n) {
    if (video >= 0) avi.addChunk(video, onePlainColour(contents.frameColours[n]));
    if (track >= 0) avi.addChunk(track, testsupport::pcmSound(sound, kSoundPerFrame, int(n)));
  }
  avi.build().save(path);
}

}  // namespace mainwnd_test
