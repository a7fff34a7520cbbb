/*
 * Saves a recording as a WAV file: a 44-byte header is built in memory, then written ahead of the
 * samples. The header carries the sizes, so the data length is worked out before anything is
 * written.
 */
#include "wave_file.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <vector>

namespace probe {
namespace {

class LittleEndian {
 public:
  void u16(std::uint32_t value) { bytes(value, 2); }
  void u32(std::uint32_t value) { bytes(value, 4); }
  // Takes exactly four characters and leaves out the literal's closing zero.
  void tag(const char (&text)[5]) { out_.insert(out_.end(), text, text + 4); }
  const std::vector<char>& data() const { return out_; }

 private:
  void bytes(std::uint32_t value, int count) {
    // Lowest byte first: 44100, or AC44 in hex, goes out as 44 AC 00 00.
    for (int i = 0; i < count; ++i) out_.push_back(char(value >> (8 * i) & 0xFF));
  }
  std::vector<char> out_;
};

}  // namespace

bool writeWav(const platform::audio::memory::Recording& recording, const std::string& path) {
  constexpr std::uint32_t kBytesPerSample = 2;
  const std::uint32_t dataBytes = std::uint32_t(recording.samples.size() * kBytesPerSample);
  const std::uint32_t blockAlign = recording.channels * kBytesPerSample;
  LittleEndian header;
  header.tag("RIFF");
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
  header.u32(36 + dataBytes);
  header.tag("WAVE");
  header.tag("fmt ");
  header.u32(16);
  header.u16(1);  // PCM
  header.u16(recording.channels);
  header.u32(recording.frequency);
  header.u32(recording.frequency * blockAlign);
  header.u16(blockAlign);
  header.u16(16);
  header.tag("data");
  header.u32(dataBytes);

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(header.data().data(), std::streamsize(header.data().size()));
  static_assert(std::endian::native == std::endian::little, "samples are written as they lie");
  file.write(reinterpret_cast<const char*>(recording.samples.data()), std::streamsize(dataBytes));
  // Flushing first brings out late write errors; a failed open also ends up here as false.
  return bool(file.flush());
}

}  // namespace probe
