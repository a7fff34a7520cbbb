// Shared by the probe's tests: the probe run as a user runs it, with its
// output, error output and exit status; small AVI files written for the
// facts they should show; and the probe's PNG and WAV read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "temp_dir.h"

namespace probetest {

using testsupport::Bytes;

struct ProbeRun {
  int status = -1;
  std::string out;
  std::string err;
  // The JSON objects of --json, one a line.
  std::vector<nlohmann::json> objects() const;
};

ProbeRun runProbe(const std::vector<std::string>& arguments);

// An uncompressed clip of 24-bit frames whose pixels differ from frame to
// frame, with PCM sound in chunks of one frame's length when asked.
struct ClipSpec {
  int frames = 10;
  DWORD rate = 10;
  LONG width = 32;
  LONG height = 24;
  DWORD compression = 0;  // BI_RGB, or a fourcc no decompressor knows
  std::optional<WAVEFORMATEX> sound;
  int soundFrames = -1;     // frames that have sound; -1: all
  DWORD initialFrames = 0;  // of the sound stream
  bool video = true;
  testsupport::Layout layout;
  testsupport::StreamHeaderFields videoHeader;
  std::size_t soundFormatBytes = sizeof(WAVEFORMATEX);
};

testsupport::AviImage clipImage(const ClipSpec& spec);

// The track that clipImage writes for `spec`, as one byte sequence.
Bytes clipSound(const ClipSpec& spec);

class ProbeTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name).string(); }
  std::string writeClip(const std::string& name, const ClipSpec& spec) const;
  std::string writeBytes(const std::string& name, const Bytes& bytes) const;
  // ffmpeg's moving test picture and a tone, with ffmpeg's output options.
  std::string ffmpegClip(const std::string& name, const std::string& encoding, int width,
                         int height, int frames) const;

 private:
  testsupport::TempDir dir_;
};

Bytes readBytes(const std::string& path);

struct Png {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
Png readPng(const std::string& path);

struct Wav {
  int channels = 0;
  int frequency = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};
Wav readWav(const std::string& path);

}  // namespace probetest
