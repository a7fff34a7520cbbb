/*
 * Runs the probe through the shell, builds the files its tests feed it and decodes the files it
 * writes. A ClipSpec drives both clipImage, which makes the AVI, and clipSound, which gives its
 * sound track; both take their sound from soundChunk, so the two agree without a second
 * description of the samples. ProbeTest writes into a temporary folder it owns and returns full
 * paths, ready to be arguments of runProbe. readPng and readWav throw std::runtime_error on a file
 * they cannot take.
 */
#include "probe_fixture.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/platform/vcm/vcm_fixtures.h"

namespace probetest {
namespace {

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A file that cannot be opened gives empty text, not an error.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fields of a header whose size the caller has checked.
std::uint32_t u32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::uint16_t u16(const Bytes& bytes, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Frame n's sound: the samples from its start to the next frame's, at a
// rate of rate / scale frames a second.
Bytes soundChunk(const ClipSpec& spec, int frame) {
  // The caller must have checked that spec.sound is set.
  const WAVEFORMATEX& pcm = *spec.sound;
  const auto startOf = [&](std::uint64_t n) {
    // Multiplies before dividing and counts from frame 0, so that rounding never adds up. With
    // scale 1, rate 8 and 44100 Hz, frames start at samples 0, 5512 and 11025: the chunks hold
    // 5512 and 5513 samples.
    return n * spec.videoHeader.scale * pcm.nSamplesPerSec / spec.rate;
  };
  return testsupport::pcmSound(pcm, std::size_t(startOf(frame + 1) - startOf(frame)), 100 + frame);
}

}  // namespace

Bytes readBytes(const std::string& path) {
  const std::string text = readText(path);
  Bytes bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

std::vector<nlohmann::json> ProbeRun::objects() const {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(out);
  // parse throws on a line that is not JSON, so stray text in the output fails the test.
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

ProbeRun runProbe(const std::vector<std::string>& arguments) {
  const testsupport::TempDir dir;
  // Appended piece by piece: GCC 12 warns falsely about "literal" + string.
  std::string command = quoted(AVISHOW_PROBE);
  for (const std::string& argument : arguments) command.append(" ").append(quoted(argument));
  command.append(" >").append(quoted(dir.file("out").string()));
  command.append(" 2>").append(quoted(dir.file("err").string()));
  const int result = std::system(command.c_str());
  // Throws only when the shell could not be run or did not exit normally. A nonzero status is a
  // result for the test to check, and so is the shell's 127 for a program it cannot find.
  if (result == -1 || !WIFEXITED(result)) throw std::runtime_error("did not run: " + command);
  return {WEXITSTATUS(result), readText(dir.file("out")), readText(dir.file("err"))};
}

testsupport::AviImage clipImage(const ClipSpec& spec) {
  testsupport::AviWriter avi;
  const BITMAPINFOHEADER picture =
      testsupport::bitmapHeader(spec.width, spec.height, 24, spec.compression);
  // A copy, because spec.rate replaces whatever rate the spec's own header holds; its scale stays
  // in force.
  testsupport::StreamHeaderFields videoHeader = spec.videoHeader;
  videoHeader.rate = spec.rate;
  const int video = spec.video ? avi.addStream(testsupport::videoStream(picture, videoHeader)) : -1;
  const int sound =
      spec.sound ? avi.addStream(testsupport::soundStream(
                       *spec.sound, {.initialFrames = spec.initialFrames}, spec.soundFormatBytes))
                 : -1;
  for (int n = 0; n < spec.frames; ++n) {
    if (video >= 0) avi.addChunk(video, testsupport::uncompressedFrame(picture, n));
    // With 10 frames and soundFrames 4, frames 0 to 3 get a sound chunk after their picture and
    // the rest have pictures only.
    if (sound >= 0 && (spec.soundFrames < 0 || n < spec.soundFrames))
      avi.addChunk(sound, soundChunk(spec, n));
  }
  return avi.build(spec.layout);
}

Bytes clipSound(const ClipSpec& spec) {
  Bytes track;
  const int frames = spec.soundFrames < 0 ? spec.frames : spec.soundFrames;
  for (int n = 0; n < frames; ++n) {
    const Bytes chunk = soundChunk(spec, n);
    track.insert(track.end(), chunk.begin(), chunk.end());
  }
  return track;
}

std::string ProbeTest::writeClip(const std::string& name, const ClipSpec& spec) const {
  clipImage(spec).save(dir_.file(name));
  return file(name);
}

std::string ProbeTest::writeBytes(const std::string& name, const Bytes& bytes) const {
  testsupport::AviImage{bytes, {}}.save(dir_.file(name));
  return file(name);
}

std::string ProbeTest::ffmpegClip(const std::string& name, const std::string& encoding, int width,
                                  int height, int frames) const {
  // The encoding goes in unquoted so that it can hold several options. The tone has no end of its
  // own, so -t limits it to the pictures' length: 25 frames at 10 a second give 2.5 seconds.
  vcmtest::runFfmpeg("-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                     std::to_string(height) + ":rate=10 -f lavfi -i sine=frequency=441:sample_rate=44100" +
                     " -frames:v " + std::to_string(frames) + " -t " + std::to_string(frames / 10.0) +
                     " " + encoding + " " + quoted(file(name)));
  return file(name);
}

Png readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("not a PNG: " + path);
  // Set before PNG_IMAGE_SIZE, which computes from it: three bytes a pixel, so 32 x 24 needs 2304
  // bytes.
  image.format = PNG_FORMAT_RGB;
  Png png{int(image.width), int(image.height), {}};
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) != 0;
  // Freed before the result is checked, so that the throw leaks nothing.
  png_image_free(&image);
  if (!read) throw std::runtime_error("unreadable PNG: " + path);
  return png;
}

Wav readWav(const std::string& path) {
  const Bytes bytes = readBytes(path);
  // The size test comes first because u32 and u16 do not check bounds. Fixed offsets fit only a
  // 16-byte format chunk with the data chunk right after it.
  if (bytes.size() < 44 || u32(bytes, 0) != mmioFOURCC('R', 'I', 'F', 'F') ||
      u32(bytes, 8) != mmioFOURCC('W', 'A', 'V', 'E') || u16(bytes, 20) != 1 ||
      u32(bytes, 36) != mmioFOURCC('d', 'a', 't', 'a'))
    throw std::runtime_error("not a plain PCM WAV: " + path);
  Wav wav{u16(bytes, 22), int(u32(bytes, 24)), u16(bytes, 34), {}};
  // A size field larger than the file is cut to the bytes present, and an odd last byte is
  // dropped: 5 bytes give 2 samples.
  const std::size_t dataBytes = std::min<std::size_t>(u32(bytes, 40), bytes.size() - 44);
  wav.samples.resize(dataBytes / 2);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  return wav;
}

}  // namespace probetest
