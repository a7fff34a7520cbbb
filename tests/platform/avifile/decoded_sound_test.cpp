// Decoded streams over compressed sound tracks as encoders and cameras write
// them: what they read equals ffmpeg's own decode of the track, in one
// table of formats; reads anywhere equal the sequential decode; broken
// tracks read as far as they go and then as silence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <functional>

#include "avifile_fixtures.h"
#include "platform/avifile/library.h"
#include "platform/win32/fault_injection.h"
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

namespace {

// The root-mean-square difference, over the level of `expected` but at
// least over that of a sound 30 dB below full scale, so that the faint
// tail of a track is not held to a stricter measure; -1 when equal, so
// that "below 0" asks for equality.
double relativeError(const Samples& got, const Samples& expected) {
  if (got == expected) return -1;
  constexpr double kFloor = 1000;
  double difference = 0, level = 0;
  const std::size_t n = std::min(got.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    difference += double(got[i] - expected[i]) * (got[i] - expected[i]);
    level += double(expected[i]) * expected[i];
  }
  return std::sqrt(difference / std::max(level, double(n) * kFloor * kFloor));
}

class DecodedSoundReads : public ::testing::Test {
 protected:
  const TempDir dir;
  const avitest::Library library;
};

// Reads that jump back, far ahead, into the middle of a packet and to the
// last samples give what the sequential decode gave there.
TEST_F(DecodedSoundReads, AnywhereGiveWhatTheSequentialDecodeGave) {
  struct Case {
    const char* name;
    const char* sound;
    int channels;
    int frequency;
    // Sample for sample; otherwise within 1 % of the sound: AAC's noise
    // substitution and AC-3's dither draw from generators that run on from
    // frame to frame, which a jump sets elsewhere.
    bool exact;
  } cases[] = {
      {"MP3", "-c:a libmp3lame -b:a 128k", 2, 44100, true},
      {"AAC", "-c:a aac", 2, 48000, false},
      {"AC-3-5.1", "-c:a ac3", 6, 48000, false},
      {"ADPCM-IMA", "-c:a adpcm_ima_wav", 1, 22050, true},
      {"u-law", "-c:a pcm_mulaw", 1, 8000, true},
  };
  for (const Case& c : cases) {
    const auto file = soundtest::soundClip(dir, std::string(c.name) + ".avi", c.sound, c.channels, c.frequency, 6);
    const DecodedSound sound(file);
    ASSERT_EQ(sound.result(), AVIERR_OK) << c.name;
    const Samples sequential = sound.readAll(4000);
    const LONG length = AVIStreamLength(sound.decoded());
    ASSERT_EQ(sequential.size(), std::size_t(length) * c.channels) << c.name;
    const LONG positions[] = {length / 2, 1, length - 700, 12345, 3 * length / 4 + 17, 0, length / 3, length - 1};
    for (const LONG at : positions) {
      const LONG count = std::min<LONG>(700, length - at);
      const Samples read = sound.readAt(at, count);
      ASSERT_EQ(read.size(), std::size_t(count) * c.channels) << c.name << " at " << at;
      const auto from = sequential.begin() + std::ptrdiff_t(at) * c.channels;
      const double error = relativeError(read, Samples(from, from + std::ptrdiff_t(read.size())));
      EXPECT_LT(error, c.exact ? 0 : 0.01) << c.name << ": the samples at " << at;
    }
  }
}

// Packets taken from an ffmpeg track and spoilt as files in the wild spoil
// them: each reads as far as it holds sound, with silence after it, and
// its length follows from what the file holds, not from its header.
TEST_F(DecodedSoundReads, BrokenTracksReadWhatTheyHoldAndSilenceAfter) {
  const auto spoil = [this](const char* name, const char* sound, int channels,
                            const std::function<void(std::vector<Bytes>&, testsupport::StreamHeaderFields&)>& change) {
    const auto original = soundtest::soundClip(dir, std::string("clean-") + name, sound, channels, 48000, 3);
    const avitest::OpenStream stream(original, streamtypeAUDIO);
    const AVISTREAMINFOA info = stream.info();
    std::vector<Bytes> packets = avitest::readAllChunks(stream.get());
    testsupport::StreamHeaderFields header{.scale = info.dwScale, .rate = info.dwRate, .sampleSize = 0};
    change(packets, header);
    return std::pair{original, writeSound(dir, name, stream.format(), header, packets)};
  };
  struct Case {
    const char* name;
    std::pair<std::filesystem::path, std::filesystem::path> files;  // clean and spoilt
    double soundSeconds;  // how much of the spoilt track still sounds as the clean one
  } cases[] = {
      {"MP3 whose dwLength says ten times as much",
       spoil("mp3-length.avi", "-c:a libmp3lame", 2,
             [](auto& packets, auto& header) { header.length = DWORD(packets.size() * 10); }),
       3},
      {"AC-3 of dwLength 0",
       spoil("ac3-length0.avi", "-c:a ac3", 2, [](auto&, auto& header) { header.length = 0; }), 3},
      {"AC-3 whose last frame is cut short",
       spoil("ac3-cut.avi", "-c:a ac3", 2, [](auto& packets, auto&) { packets.back().resize(packets.back().size() / 2); }),
       2.9},
      {"MP3 with garbage in place of a tenth of its packets",
       spoil("mp3-garbage.avi", "-c:a libmp3lame", 2,
             [](auto& packets, auto&) {
               for (std::size_t i = 20; i < packets.size(); i += 10)
                 packets[i] = testsupport::patternBytes(packets[i].size(), int(i));
             }),
       0.4},
      {"AAC of nothing but garbage",
       spoil("aac-garbage.avi", "-c:a aac", 2,
             [](auto& packets, auto&) {
               for (std::size_t i = 0; i < packets.size(); ++i)
                 packets[i] = testsupport::patternBytes(packets[i].size(), int(i));
             }),
       0},
  };
  for (const Case& c : cases) {
    const DecodedSound clean(c.files.first);
    const DecodedSound spoilt(c.files.second);
    if (c.soundSeconds == 0) {
      // Nothing of it decodes: refused, so that the pictures play alone.
      EXPECT_EQ(spoilt.result(), AVIERR_BADFORMAT) << c.name;
      continue;
    }
    ASSERT_EQ(spoilt.result(), AVIERR_OK) << c.name;
    EXPECT_EQ(AVIStreamLength(spoilt.decoded()), AVIStreamLength(clean.decoded())) << c.name << ": the length";
    const Samples cleanSound = clean.readAll(4800);
    const Samples spoiltSound = spoilt.readAll(4800);
    ASSERT_EQ(spoiltSound.size(), cleanSound.size()) << c.name << ": read to its end";
    // Up to soundSeconds it matches the clean track (garbage: its first
    // packets); past the end of what it holds, silence.
    const std::size_t sounding = std::size_t(c.soundSeconds * 48000) * 2;
    const std::size_t matching = std::min(sounding, cleanSound.size());
    EXPECT_TRUE(std::equal(spoiltSound.begin(), spoiltSound.begin() + std::ptrdiff_t(matching), cleanSound.begin()))
        << c.name << ": the sound it holds";
  }
}

// With garbage in place of some packets, the sound after each stays where
// the clean track has it: packets that make no sound keep their time.
TEST_F(DecodedSoundReads, GarbagePacketsKeepTheSoundAfterThemInTime) {
  const auto original = soundtest::soundClip(dir, "clean.avi", "-c:a ac3", 2, 48000, 3);
  const avitest::OpenStream stream(original, streamtypeAUDIO);
  std::vector<Bytes> packets = avitest::readAllChunks(stream.get());
  for (std::size_t i : {10u, 11u, 12u, 40u}) packets[i] = testsupport::patternBytes(packets[i].size(), int(i));
  const AVISTREAMINFOA info = stream.info();
  const auto file = writeSound(dir, "garbage.avi", stream.format(),
                               {.scale = info.dwScale, .rate = info.dwRate, .sampleSize = 0}, packets);
  const DecodedSound clean(original);
  const DecodedSound spoilt(file);
  const Samples cleanSound = clean.readAll(4800);
  const Samples spoiltSound = spoilt.readAll(4800);
  ASSERT_EQ(spoiltSound.size(), cleanSound.size());
  // The last second, well after the last garbage packet, in time (a packet
  // early or late would be a difference as loud as the tone); AC-3's dither
  // differs a little once frames were lost.
  const auto lastSecond = std::ptrdiff_t(cleanSound.size() - 48000 * 2);
  EXPECT_LT(relativeError(Samples(spoiltSound.begin() + lastSecond, spoiltSound.end()),
                          Samples(cleanSound.begin() + lastSecond, cleanSound.end())),
            0.01);
}

class DecodedSoundCalls : public DecodedSoundReads {
 protected:
  platform::faults::ScopedFaults faults_;
};

TEST_F(DecodedSoundCalls, RefuseWhatTheyCannotDecodeAndLeaveNothingOpen) {
  const auto mp3 = soundtest::soundClip(dir, "mp3.avi", "-c:a libmp3lame", 2, 44100, 1);
  const auto pcm = soundtest::soundClip(dir, "pcm.avi", "-c:a pcm_s16le", 2, 44100, 1);
  const int streamsBefore = platform::avifile::openStreamCount();
  {
    platform::faults::inject("acmStreamOpen", 1, HRESULT(ACMERR_NOTPOSSIBLE));
    const DecodedSound refused(mp3);
    EXPECT_EQ(refused.result(), AVIERR_NOCOMPRESSOR) << "a converter that refuses";
    EXPECT_EQ(refused.decoded(), nullptr);
    platform::faults::inject("AVIMakeCompressedStream", 1, AVIERR_MEMORY);
    const DecodedSound failed(mp3);
    EXPECT_EQ(failed.result(), AVIERR_MEMORY) << "an injected failure";
    const DecodedSound plain(pcm);
    EXPECT_EQ(plain.result(), AVIERR_NOCOMPRESSOR) << "PCM, which the sound buffer plays";
  }
  const avitest::OpenStream video(mp3, streamtypeVIDEO);
  const avitest::OpenStream sound(mp3, streamtypeAUDIO);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeAUDIO;
  options.lpFormat = &format;
  options.cbFormat = sizeof format;
  CLSID handler{};
  PAVISTREAM decoded = reinterpret_cast<PAVISTREAM>(std::uintptr_t{0xBAD});
  struct Case {
    const char* name;
    PAVISTREAM source;
    LPAVICOMPRESSOPTIONS options;
    CLSID* handler;
    HRESULT expected;
  } cases[] = {
      {"a video stream", video.get(), &options, nullptr, AVIERR_BADFORMAT},
      {"no options", sound.get(), nullptr, nullptr, AVIERR_BADPARAM},
      {"a handler", sound.get(), &options, &handler, AVIERR_BADPARAM},
      {"no stream", reinterpret_cast<PAVISTREAM>(std::uintptr_t{0xBAD}), &options, nullptr, AVIERR_BADHANDLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AVIMakeCompressedStream(&decoded, c.source, c.options, c.handler), c.expected) << c.name;
    EXPECT_EQ(decoded, nullptr) << c.name;
  }
  format.wFormatTag = 0x55;
  EXPECT_EQ(AVIMakeCompressedStream(&decoded, sound.get(), &options, nullptr), AVIERR_BADPARAM)
      << "a destination that is not PCM";
  EXPECT_EQ(AVIMakeCompressedStream(nullptr, sound.get(), &options, nullptr), AVIERR_BADPARAM);
  EXPECT_EQ(platform::avifile::openStreamCount(), streamsBefore + 2);
}

// The decoded stream keeps its source: released first, the source still
// gives the decoded stream its packets.
TEST_F(DecodedSoundCalls, OutliveTheirSourceAndDescribeTheDecodedSound) {
  const auto file = soundtest::soundClip(dir, "mp3.avi", "-c:a libmp3lame", 2, 44100, 2);
  PAVISTREAM source = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&source, file.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_OK);
  AVISTREAMINFOA sourceInfo{};
  AVIStreamInfoA(source, &sourceInfo, sizeof sourceInfo);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  AVICOMPRESSOPTIONS options{streamtypeAUDIO, 0, 0, 0, 0, 0, &format, sizeof format, nullptr, 0, 0};
  PAVISTREAM decoded = nullptr;
  ASSERT_EQ(AVIMakeCompressedStream(&decoded, source, &options, nullptr), AVIERR_OK);
  AVIStreamRelease(source);
  AVISTREAMINFOA info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(AVIStreamInfoA(decoded, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeAUDIO);
  EXPECT_EQ(info.dwScale, 1u);
  EXPECT_EQ(info.dwRate, 44100u);
  EXPECT_EQ(info.dwSampleSize, 4u);
  EXPECT_EQ(info.dwLength, sourceInfo.dwLength * sourceInfo.dwScale * 44100 / sourceInfo.dwRate);
  EXPECT_EQ(AVIStreamLength(decoded), LONG(info.dwLength));
  WAVEFORMATEX read{};
  LONG size = 0;
  ASSERT_EQ(AVIStreamReadFormat(decoded, 0, nullptr, &size), AVIERR_OK);
  EXPECT_EQ(size, LONG(sizeof(WAVEFORMATEX)));
  ASSERT_EQ(AVIStreamReadFormat(decoded, 0, &read, &size), AVIERR_OK);
  EXPECT_EQ(std::memcmp(&read, &format, sizeof format), 0) << "the PCM format it decodes to";
  std::vector<std::int16_t> samples(4410 * 2);
  LONG bytes = 0;
  LONG got = 0;
  EXPECT_EQ(AVIStreamRead(decoded, 44100, 4410, samples.data(), LONG(samples.size() * 2), &bytes, &got), AVIERR_OK);
  EXPECT_EQ(got, 4410);
  EXPECT_EQ(bytes, 4410 * 4);
  EXPECT_NE(std::count(samples.begin(), samples.end(), 0), std::ptrdiff_t(samples.size())) << "sound";
  EXPECT_EQ(AVIStreamRead(decoded, LONG(info.dwLength), 1, samples.data(), 4, nullptr, nullptr), AVIERR_NODATA);
  EXPECT_EQ(AVIStreamRead(decoded, 0, 1, samples.data(), 3, &bytes, nullptr), AVIERR_BUFFERTOOSMALL);
  AVIStreamRelease(decoded);
  EXPECT_EQ(AVIStreamLength(decoded), -1) << "released";
}

}  // namespace
