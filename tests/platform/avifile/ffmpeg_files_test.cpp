// Files that ffmpeg writes, in several codecs, read as ffmpeg's own demuxer
// reads them: the same packets, of the same sizes and checksums, and the
// same sound bytes, through their indexes and by a scan once their indexes
// are removed. ffmpeg writes idx1 for files under 1 GiB and OpenDML indexes
// with AVIX parts beyond.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "avifile_fixtures.h"

namespace {

using avitest::Bytes;
using avitest::Library;
using avitest::OpenStream;
using avitest::TempDir;

// Tries the PATH entries in order and returns the first one where the program may be executed. The
// result is empty when PATH is unset or no entry matches, and SetUp tests for that.
std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Returns only the command's standard output; its error messages go wherever the test's own go. A
// nonzero exit status is recorded as a nonfatal failure, so the caller still gets whatever was
// printed and goes on. The shell splits the command, so file names put into it must need no
// quoting.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  // Waits for the command to end, so a file it writes is complete once run returns.
  const int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << "the command failed (" << status << "): " << command;
  return output;
}

// What ffmpeg's framecrc lists for a packet: its size and Adler-32 sum
// (started from 0, as ffmpeg starts it).
struct Packet {
  std::uint32_t size;
  std::uint32_t adler;
  // Lets whole vectors of packets be compared by EXPECT_EQ, in order as well as in content.
  bool operator==(const Packet&) const = default;
};

// GoogleTest prints packets through this when a comparison fails. The switch back to std::dec
// matters because std::hex would stay set on the stream for later numbers.
std::ostream& operator<<(std::ostream& out, const Packet& p) {
  return out << "{" << p.size << " bytes, 0x" << std::hex << p.adler << std::dec << "}";
}

// The bytes 1, 2 give a = 1, b = 1, then a = 3, b = 4, so the sum is 0x00040003. Starting from 0,
// empty data sums to 0, and so does any run of zero bytes; only the size in Packet tells those
// apart.
std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 0, b = 0;
  for (std::byte byte : data) {
    a = (a + std::uint32_t(byte)) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Turns a line such as "0, 0, 0, 1, 9216, 0x1234abcd" into {9216, 0x1234abcd}. Header lines start
// with '#'. std::stoul skips the blank after each comma and, in base 16, accepts the 0x prefix.
std::vector<Packet> parseFrameCrc(const std::string& listing) {
  std::vector<Packet> packets;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string field;
    std::vector<std::string> columns;
    while (std::getline(fields, field, ',')) columns.push_back(field);
    // The size and the sum are the fifth and sixth columns; further columns are ignored.
    if (columns.size() < 6) continue;
    packets.push_back({std::uint32_t(std::stoul(columns[4])), std::uint32_t(std::stoul(columns[5], nullptr, 16))});
  }
  return packets;
}

class FfmpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ffmpeg = findOnPath("ffmpeg");
    // A fatal failure here keeps the test body from running, so no command is built from an empty
    // program name.
    ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg is not on PATH; scripts/test installs it";
  }

  // Returns the path even if ffmpeg failed; run has then recorded the failure.
  std::filesystem::path make(const std::string& name, const std::string& inputs, const std::string& codecs) {
    const std::filesystem::path out = dir.file(name);
    run(ffmpeg + " -nostdin -hide_banner -loglevel error -y " + inputs + " " + codecs + " -f avi " +
        out.string());
    return out;
  }

  // Copying the codec data passes packets on undecoded, so the sums cover the stored bytes, as
  // those of ourVideoPackets do.
  std::vector<Packet> ffmpegVideoPackets(const std::filesystem::path& file) {
    return parseFrameCrc(run(ffmpeg + " -nostdin -loglevel error -i " + file.string() +
                             " -map 0:v:0 -c copy -f framecrc -"));
  }

  // The data format writes packet contents back to back with no header. Each call overwrites the
  // same sound.raw, which is read into memory before returning.
  Bytes ffmpegSound(const std::filesystem::path& file) {
    const std::filesystem::path out = dir.file("sound.raw");
    run(ffmpeg + " -nostdin -loglevel error -y -i " + file.string() + " -map 0:a:0 -c copy -f data " +
        out.string());
    return testsupport::readFile(out);
  }

  // Reads every frame through the API; returns what framecrc would list.
  static std::vector<Packet> ourVideoPackets(PAVISTREAM stream) {
    std::vector<Packet> packets;
    const AVISTREAMINFOA info = [stream] {
      AVISTREAMINFOA i{};
      AVIStreamInfoA(stream, &i, sizeof i);
      return i;
    }();
    Bytes buffer(info.dwSuggestedBufferSize);
    for (LONG n = 0; n < AVIStreamLength(stream); ++n) {
      // If a read fails and leaves this at -1, the packet gets the size 0xFFFFFFFF, which shows up
      // as a mismatch with ffmpeg's list.
      LONG bytes = -1;
      EXPECT_EQ(AVIStreamRead(stream, n, 1, buffer.data(), LONG(buffer.size()), &bytes, nullptr), AVIERR_OK)
          << "frame " << n << " into a buffer of the suggested size";
      // Cut to the bytes read so that the sum covers this frame alone, then grown back below so
      // that the next read has the full suggested size.
      buffer.resize(std::size_t(std::max<LONG>(bytes, 0)));
      packets.push_back({std::uint32_t(bytes), adler32(buffer)});
      buffer.resize(info.dwSuggestedBufferSize);
    }
    return packets;
  }

  const TempDir dir;
  const Library library;
  std::string ffmpeg;
};

TEST_F(FfmpegFiles, CodecsAndSoundFormatsReadAsFfmpegReadsThem) {
  struct Case {
    const char* name;
    std::string video;  // codec options
    std::string sound;
    FOURCC handler;
    // Bytes of one sample over all channels: 16-bit stereo is 2 * 2 = 4.
    std::uint32_t soundBlock;
    std::uint32_t frameBytes;  // 0: varies
  };
  const Case cases[] = {
      {"raw.avi", "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le -ac 2", 0, 4, 64 * 48 * 3},
      {"mjpeg.avi", "-c:v mjpeg", "-c:a pcm_u8 -ac 1", mmioFOURCC('M', 'J', 'P', 'G'), 1, 0},
      {"mpeg4.avi", "-c:v mpeg4 -vtag xvid -g 10", "-c:a pcm_s16le -ac 1", mmioFOURCC('x', 'v', 'i', 'd'), 2, 0},
  };
  for (const Case& c : cases) {
    const auto file = make(c.name,
                           "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=300:sample_rate=22050 -t 2",
                           c.video + " " + c.sound);
    const std::vector<Packet> packets = ffmpegVideoPackets(file);
    const Bytes soundBytes = ffmpegSound(file);
    // Indexes are removed in place, so a copy is taken and the indexed file stays intact for the
    // loop below.
    const std::filesystem::path unindexed = dir.file(std::string("unindexed-") + c.name);
    std::filesystem::copy_file(file, unindexed);
    ASSERT_EQ(testsupport::junkIndexes(unindexed), 1) << c.name << ": idx1, the one index of a small file";
    for (const auto& [what, path] : {std::pair{"indexed", file}, std::pair{"unindexed", unindexed}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + what);
      const OpenStream video(path, streamtypeVIDEO);
      ASSERT_EQ(video.result(), AVIERR_OK);
      const AVISTREAMINFOA vi = video.info();
      EXPECT_EQ(vi.fccHandler, c.handler) << "the handler as ffmpeg wrote it";
      // Only the quotient is fixed here; rate and scale may share any common factor.
      EXPECT_EQ(vi.dwRate / vi.dwScale, 25u);
      EXPECT_EQ(vi.rcFrame.right, 64);
      EXPECT_EQ(vi.rcFrame.bottom, 48);
      const std::vector<Packet> ours = ourVideoPackets(video.get());
      EXPECT_EQ(ours.size(), 50u) << "two seconds at 25 frames a second";
      EXPECT_EQ(ours, packets);
      if (c.frameBytes) {
        for (const Packet& p : ours) EXPECT_EQ(p.size, c.frameBytes);
      }

      const OpenStream sound(path, streamtypeAUDIO);
      ASSERT_EQ(sound.result(), AVIERR_OK);
      const AVISTREAMINFOA si = sound.info();
      EXPECT_EQ(si.dwSampleSize, c.soundBlock);
      EXPECT_EQ(si.dwLength, 44100u) << "two seconds at 22050 samples a second";
      const Bytes bytes = avitest::readAllBytes(sound.get(), 1000);
      // The length counts blocks, not bytes: 16-bit stereo gives 44100 * 4 = 176400 bytes.
      EXPECT_EQ(bytes.size(), 44100u * c.soundBlock);
      EXPECT_TRUE(bytes == soundBytes) << "the sound bytes";
    }
  }
}

// Over 1 GiB of raw video: ffmpeg closes the first RIFF and goes on in an
// AVIX part, indexed by OpenDML super and standard indexes.
// Without its indexes the same file is read by a scan of all its parts.
TEST_F(FfmpegFiles, AFileOfSeveralRiffPartsReadsThroughItsOpenDmlIndexOrAScan) {
  // 200 frames of 1920 * 1080 * 3 bytes come to 1,244,160,000, past the 1,073,741,824 of 1 GiB; a
  // shorter or smaller movie could fail the size check below.
  const auto file = make("big.avi",
                         "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=44100 -t 8",
                         "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le");
  ASSERT_GT(std::filesystem::file_size(file), 1ull << 30);
  const std::vector<Packet> packets = ffmpegVideoPackets(file);
  const Bytes soundBytes = ffmpegSound(file);
  // The indexed pass must come first, since the second destroys the indexes of the same file. What
  // ffmpeg reads was taken before either.
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "its indexes removed");
    // Removed in place, the file being large: the streams above are released.
    if (!indexed) {
      ASSERT_EQ(testsupport::junkIndexes(file), 3) << "idx1 and two indx";
    }
    const OpenStream video(file, streamtypeVIDEO);
    ASSERT_EQ(video.result(), AVIERR_OK);
    EXPECT_EQ(video.info().dwSuggestedBufferSize, 1920u * 1080 * 3);
    EXPECT_EQ(ourVideoPackets(video.get()), packets);
    EXPECT_EQ(AVIStreamLength(video.get()), 200);
    const OpenStream sound(file, streamtypeAUDIO);
    ASSERT_EQ(sound.result(), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(sound.get()), 8 * 44100);
    EXPECT_TRUE(avitest::readAllBytes(sound.get(), 4410) == soundBytes) << "the sound bytes";
  }
}

}  // namespace
