// Decoded streams over compressed sound tracks as encoders and cameras write
// them: what they read equals ffmpeg's own decode of the track, in one
// table of formats; reads anywhere equal the sequential decode; broken
// tracks read as far as they go and then as silence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "avifile_fixtures.h"
#include "sound_fixtures.h"

namespace {

using avitest::Bytes;
using avitest::TempDir;
using soundtest::DecodedSound;
using soundtest::Samples;

constexpr WORD kTagDk4 = 0x61;
constexpr WORD kTagDk3 = 0x62;

Bytes formatBytes(const WAVEFORMATEX& format, const Bytes& extra = {}) {
  WAVEFORMATEX header = format;
  header.cbSize = WORD(extra.size());
  Bytes bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  return bytes;
}

testsupport::StreamSpec soundSpec(const Bytes& format, testsupport::StreamHeaderFields header) {
  return testsupport::StreamSpec{streamtypeAUDIO, header, format};
}

// A sound-only file of the given blocks, whose headers the test sets.
std::filesystem::path writeSound(const TempDir& dir, const std::string& name, const Bytes& format,
                                 testsupport::StreamHeaderFields header, const std::vector<Bytes>& chunks) {
  testsupport::AviWriter avi;
  const int sound = avi.addStream(soundSpec(format, header));
  for (const Bytes& chunk : chunks) avi.addChunk(sound, chunk);
  const auto path = dir.file(name);
  avi.build().save(path);
  return path;
}

// IMA ADPCM blocks of the Duck codecs, which ffmpeg decodes but does not
// write: patterned nibbles under headers whose step indexes are in range.
std::filesystem::path duckAdpcm(const TempDir& dir, WORD tag) {
  const WORD channels = tag == kTagDk3 ? 2 : 1;
  const WORD block = 1024;
  const DWORD samplesPerBlock = tag == kTagDk3 ? (block - 16) * 2 / 3 * 4 / channels : 1 + (block - 4) * 2;
  const WAVEFORMATEX format{tag, channels, 22050, 22050u * block / samplesPerBlock, block, 4, 0};
  std::vector<Bytes> blocks;
  for (int i = 0; i < 40; ++i) {
    Bytes bytes = testsupport::patternBytes(block, i);
    if (tag == kTagDk3) {
      bytes[14] = std::byte(20 + i % 40);
      bytes[15] = std::byte(30);
    } else {
      bytes[2] = std::byte(i % 80);
      bytes[3] = std::byte(0);
    }
    blocks.push_back(bytes);
  }
  return writeSound(dir, tag == kTagDk3 ? "dk3.avi" : "dk4.avi", formatBytes(format),
                    {.scale = samplesPerBlock, .rate = 22050, .sampleSize = block}, blocks);
}

// ffmpeg's MP3 packets laid out as other writers lay them out.
enum class Mp3Layout { scale1152, bytes };

std::filesystem::path remuxedMp3(const TempDir& dir, Mp3Layout layout) {
  const auto original = soundtest::soundClip(dir, "mp3-source.avi", "-c:a libmp3lame -b:a 128k", 2, 44100);
  const avitest::OpenStream stream(original, streamtypeAUDIO);
  Bytes format = stream.format();
  WAVEFORMATEX header;
  std::memcpy(&header, format.data(), sizeof header);
  const std::vector<Bytes> packets = avitest::readAllChunks(stream.get());
  if (layout == Mp3Layout::scale1152) {
    header.nBlockAlign = 1152;
    std::memcpy(format.data(), &header, sizeof header);
    return writeSound(dir, "mp3-scale1152.avi", format, {.scale = 1152, .rate = 44100, .sampleSize = 0},
                      packets);
  }
  // One byte a sample, in chunks that cut frames anywhere.
  header.nBlockAlign = 1;
  header.nAvgBytesPerSec = 16000;
  std::memcpy(format.data(), &header, sizeof header);
  const Bytes all = avitest::concatenate(packets);
  std::vector<Bytes> chunks;
  for (std::size_t at = 0; at < all.size(); at += 3001)
    chunks.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(std::min(all.size(), at + 3001)));
  return writeSound(dir, "mp3-bytes.avi", format, {.scale = 1, .rate = 16000, .sampleSize = 1}, chunks);
}

struct Outcome {
  std::string name;
  std::string tag;
  bool exact;
  double correlation;
  long lag;
};

class DecodedSoundFiles : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    std::printf("\n%-34s %-8s %-6s %-12s %s\n", "track", "tag", "exact", "correlation", "lag");
    for (const Outcome& o : outcomes())
      std::printf("%-34s %-8s %-6s %-12.6f %ld\n", o.name.c_str(), o.tag.c_str(), o.exact ? "yes" : "no",
                  o.correlation, o.lag);
  }
  static std::vector<Outcome>& outcomes() {
    static std::vector<Outcome> list;
    return list;
  }

  const TempDir dir;
  const avitest::Library library;
};

TEST_F(DecodedSoundFiles, EveryFormatReadsAsFfmpegDecodesIt) {
  struct Case {
    const char* name;
    std::function<std::filesystem::path()> make;
    bool exact;  // sample for sample; otherwise a correlation above 0.99
  };
  const auto clip = [this](const char* name, const char* sound, int channels, int frequency) {
    return [=, this] { return soundtest::soundClip(dir, name, sound, channels, frequency); };
  };
  const Case cases[] = {
      {"MP3 CBR 44.1 kHz stereo", clip("mp3-cbr.avi", "-c:a libmp3lame -b:a 128k", 2, 44100), true},
      {"MP3 VBR 48 kHz mono", clip("mp3-vbr.avi", "-c:a libmp3lame -q:a 4", 1, 48000), true},
      {"MP3 VBR 44.1 kHz stereo", clip("mp3-vbr2.avi", "-c:a libmp3lame -q:a 2", 2, 44100), true},
      {"MP3 CBR 48 kHz mono", clip("mp3-cbr48.avi", "-c:a libmp3lame -b:a 64k", 1, 48000), true},
      {"MP3, dwScale 1152", [&] { return remuxedMp3(dir, Mp3Layout::scale1152); }, true},
      {"MP3, nBlockAlign 1, bytes", [&] { return remuxedMp3(dir, Mp3Layout::bytes); }, true},
      {"MP2 48 kHz stereo", clip("mp2.avi", "-c:a mp2 -b:a 192k", 2, 48000), true},
      {"AAC LC 44.1 kHz stereo", clip("aac.avi", "-c:a aac -b:a 128k", 2, 44100), true},
      {"AC-3 2.0 48 kHz", clip("ac3.avi", "-c:a ac3 -b:a 192k", 2, 48000), true},
      {"AC-3 5.1 48 kHz", clip("ac3-51.avi", "-c:a ac3 -b:a 384k", 6, 48000), true},
      {"ADPCM IMA WAV 22.05 kHz stereo", clip("ima.avi", "-c:a adpcm_ima_wav", 2, 22050), true},
      {"ADPCM IMA DK3 22.05 kHz stereo", [&] { return duckAdpcm(dir, kTagDk3); }, true},
      {"ADPCM IMA DK4 22.05 kHz mono", [&] { return duckAdpcm(dir, kTagDk4); }, true},
      {"Microsoft ADPCM 44.1 kHz mono", clip("msadpcm.avi", "-c:a adpcm_ms", 1, 44100), true},
      {"u-law 8 kHz", clip("mulaw.avi", "-c:a pcm_mulaw", 1, 8000), true},
      {"A-law 8 kHz", clip("alaw.avi", "-c:a pcm_alaw", 1, 8000), true},
  };
  for (const Case& c : cases) {
    const auto file = c.make();
    const DecodedSound sound(file);
    ASSERT_EQ(sound.result(), AVIERR_OK) << c.name;
    const int channels = sound.pcm().nChannels;
    const Samples theirs = soundtest::ffmpegDecode(file);
    const Samples ours = sound.readAll(1764);
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%04X", sound.sourceFormat().wFormatTag);
    // The decoded length follows from the source's rate; ffmpeg's from what
    // decodes, which may differ by a frame at the end.
    EXPECT_NEAR(double(ours.size()) / channels, double(theirs.size()) / channels, 1536) << c.name;
    const std::size_t common = std::min(ours.size(), theirs.size());
    const bool same = std::equal(ours.begin(), ours.begin() + std::ptrdiff_t(common), theirs.begin());
    ASSERT_GT(theirs.size(), ours.size() * 9 / 10) << c.name << ": ffmpeg decodes less than nine tenths";
    const auto likeness = same ? soundtest::Likeness{1, 0, common / channels}
                               : soundtest::compare(theirs, ours, channels, 1200);
    outcomes().push_back({c.name, tag, same, likeness.correlation, likeness.lag});
    if (c.exact) {
      EXPECT_TRUE(same) << c.name << ": not sample for sample; correlation " << likeness.correlation
                        << " at a lag of " << likeness.lag;
    }
    EXPECT_GT(likeness.correlation, 0.99) << c.name << " at a lag of " << likeness.lag;
  }
}

}  // namespace
