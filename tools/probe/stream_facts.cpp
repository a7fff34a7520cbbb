/*
 * Gathers each stream's facts from two sources: the reader's report on the file and the handles
 * that the AVI library opens. readStreamFacts takes the report first, then streamFacts opens the
 * streams one by one and adds their info and format bytes. videoFormat and soundFormat decode
 * those bytes, and turn an empty or short format into nullopt.
 */
#include "stream_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "avi_library.h"
#include "bitmap.h"
#include "platform/avifile/file_report.h"
#include "wave.h"

namespace probe {
namespace {

constexpr LONG kLeastSoundFormat = 16;  // WAVEFORMATEX without cbSize
// WAVE_FORMAT_EXTENSIBLE's fields after WAVEFORMATEX: the sample bits, the
// channel mask and the sub-format.
constexpr std::size_t kExtensibleBytes = 22;

// The first call, with a null buffer, gets the size; the second fills a buffer of that size, which
// is then cut to the bytes it reports. A failure gives an empty vector.
std::vector<std::byte> readFormat(PAVISTREAM stream) {
  LONG size = 0;
  if (AVIStreamReadFormat(stream, 0, nullptr, &size) != AVIERR_OK || size <= 0) return {};
  std::vector<std::byte> format(static_cast<std::size_t>(size));
  if (AVIStreamReadFormat(stream, 0, format.data(), &size) != AVIERR_OK) return {};
  format.resize(std::size_t(size));
  return format;
}

// The colour table's entries that a decompressor reads after the header.
DWORD paletteEntries(const BITMAPINFOHEADER& header) {
  // Above 8 bits the stored count stands, even 0. Up to 8 bits, 0 means a full table: 8 bits give
  // 1 << 8 = 256 entries.
  if (header.biBitCount > 8) return header.biClrUsed;
  return header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
}

std::optional<VideoFormatFacts> videoFormat(const std::vector<std::byte>& format) {
  if (format.size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPINFOHEADER header;
  std::memcpy(&header, format.data(), sizeof header);
  return VideoFormatFacts{header.biCompression, header.biWidth, header.biHeight,
                          header.biBitCount, paletteEntries(header)};
}

std::optional<ExtensibleFacts> extensibleFormat(const WAVEFORMATEX& wave,
                                                const std::vector<std::byte>& format) {
  // cbSize is only the format's claim, so the bytes present are checked too: with an 18-byte
  // WAVEFORMATEX, at least 18 + 22 = 40.
  if (wave.wFormatTag != WAVE_FORMAT_EXTENSIBLE || wave.cbSize < kExtensibleBytes ||
      format.size() < sizeof wave + kExtensibleBytes)
    return std::nullopt;
  ExtensibleFacts extensible;
  const std::byte* fields = format.data() + sizeof wave;
  std::memcpy(&extensible.validBitsPerSample, fields, sizeof(WORD));
  // The GUID starts at 2 + 4 = 6 and its 16 bytes end at 22, which is kExtensibleBytes.
  std::memcpy(&extensible.subFormat, fields + sizeof(WORD) + sizeof(DWORD), sizeof(GUID));  // past the channel mask
  return extensible;
}


// The reader's facts go in first, so a stream that the library does not open still has its type,
// index and repairs.
StreamFacts streamFacts(const char* path, int n, const platform::avifile::StreamReport& report) {
  StreamFacts facts;
  facts.number = n;
  facts.info.fccType = report.type;
  facts.index = report.index;
  facts.repairs = report.repairs;
  facts.problem = report.problem;
  const StreamHandle stream = openStream(path, 0, n);
  if (!stream) {
    if (facts.problem.empty()) facts.problem = "the AVI library does not open it";
    return facts;
  }
  AVIStreamInfoA(stream.get(), &facts.info, sizeof facts.info);
  const std::vector<std::byte> format = readFormat(stream.get());
  if (facts.info.fccType == streamtypeVIDEO) facts.video = videoFormat(format);
  if (facts.info.fccType == streamtypeAUDIO) facts.sound = soundFormat(format);
  return facts;
}

// The reader's reason, and for a file it cannot open the system's: its
// code tells only that the open failed, so the probe asks once more.
std::string readerProblem(const std::string& path, const platform::avifile::FileReport& report) {
  if (report.result != AVIERR_FILEOPEN) return report.problem;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return report.problem;
  }
  return report.problem + ": " + std::system_category().message(errno);
}

}  // namespace

std::optional<SoundFormatFacts> soundFormat(const std::vector<std::byte>& format) {
  if (format.size() < std::size_t(kLeastSoundFormat)) return std::nullopt;
  WAVEFORMATEX wave{};
  // A 16-byte format leaves cbSize at the zero from wave{}, so extensibleFormat gives nullopt. A
  // longer one is cut at the struct's size.
  std::memcpy(&wave, format.data(), std::min(format.size(), sizeof wave));
  return SoundFormatFacts{wave.wFormatTag,  wave.nSamplesPerSec, wave.nChannels,
                          wave.wBitsPerSample, wave.nBlockAlign, wave.nAvgBytesPerSec,
                          extensibleFormat(wave, format)};
}

void readStreamFacts(FileFacts& facts) {
  const platform::avifile::FileReport report = platform::avifile::reportFile(facts.path.c_str());
  facts.readerProblem = readerProblem(facts.path, report);
  facts.readerResult = report.result;
  facts.fileRepairs = report.repairs;
  const AviLibrary library;
  // n is both the place in the report and the number given to openStream, so the two must count
  // streams alike.
  for (std::size_t n = 0; n < report.streams.size(); ++n)
    facts.streams.push_back(streamFacts(facts.path.c_str(), int(n), report.streams[n]));
}

// The first sound stream decides: if its format is nullopt, later ones are not tried.
std::optional<SoundFormatFacts> firstSoundFormat(const FileFacts& facts) {
  for (const StreamFacts& stream : facts.streams)
    if (stream.info.fccType == streamtypeAUDIO) return stream.sound;
  return std::nullopt;
}

}  // namespace probe
