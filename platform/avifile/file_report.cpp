// The report compares what a file's headers say with what the reader hands
// out, so it names every repair without the reader keeping a log of them.
#include "platform/avifile/file_report.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/avifile/avi_file.h"
#include "platform/avifile/errors.h"
#include "platform/avifile/stream.h"

namespace platform::avifile {
namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

// A header that cannot be read only skips the length check: nothing is thrown, and the stream
// lists are still counted.
std::vector<std::string> fileRepairs(const AviFile& file) {
  std::vector<std::string> repairs;
  std::array<std::byte, Chunk::kHeaderBytes> riff{};
  if (file.source.readAt(0, riff)) {
    // The size field at byte 4 leaves out the eight header bytes, so they are added: a field of
    // 1000 puts the end at 1008, and a file of 900 bytes is reported as ending 108 bytes before
    // it. The field is widened to 64 bits first, since a size near 4 GiB would wrap in 32.
    const std::uint64_t declaredEnd = Chunk::kHeaderBytes + std::uint64_t(Fields(riff).u32(4));
    if (declaredEnd > file.source.size())
      repairs.push_back("the file ends " + number(declaredEnd - file.source.size()) +
                        " bytes before its RIFF chunk does: read as far as it goes");
  }
  const auto headerless = std::count_if(file.layout.streams.begin(), file.layout.streams.end(),
                                        [](const StreamDescription& s) { return !s.header; });
  if (headerless > 0)
    repairs.push_back(number(std::uint64_t(headerless)) +
                      " stream list(s) without a stream header passed over");
  return repairs;
}

// Works backwards from the source that was chosen: an OpenDML index that the layout has but that
// was not used counts as unusable. One stream can get several sentences, such as that one and an
// idx1 that stops short.
void indexRepairs(const AviFile& file, const StreamDescription& stream, const StreamIndex& index,
                  std::vector<std::string>& repairs) {
  const IndexSource used = index.source;
  if (used != IndexSource::openDml && stream.openDmlIndex)
    repairs.push_back("its OpenDML index is unusable");
  if (index.samplesPastIndex > 0)
    repairs.push_back(std::string(used == IndexSource::idx1 ? "idx1" : "its OpenDML index") +
                      " stops short: " + number(index.samplesPastIndex) +
                      " chunk(s) after its last found by a scan of the movie data");
  // Past this line the chunks came from the movie scan although the file has an idx1; the number
  // of movie lists decides which reason is given.
  if (used != IndexSource::movieScan || !file.layout.idx1) return;
  const std::size_t parts = file.layout.movieLists.size();
  if (parts > 1)
    repairs.push_back("idx1 passed over: it covers only the first of " + number(parts) +
                      " RIFF parts");
  else
    repairs.push_back("idx1 gives none of its chunks");
}

// Lengths compare only where the header counts in the reader's samples.
void lengthRepairs(const StreamHeader& header, const AVISTREAMINFOA& info, const StreamIndex& index,
                   std::vector<std::string>& repairs) {
  // For instance, a header with sample size 1 and length 4000 is not held against 1000 samples of
  // 4 bytes.
  if (header.sampleSize == info.dwSampleSize && header.length != info.dwLength)
    repairs.push_back("length " + number(header.length) + " in the header, " +
                      number(info.dwLength) + " samples in the file");
  if (header.type == streamtypeAUDIO && info.dwSampleSize == 0) {
    const auto& samples = index.chunks.samples;
    const auto empty = std::count_if(samples.begin(), samples.end(),
                                     [](const ChunkRef& chunk) { return chunk.size == 0; });
    if (empty > 0) repairs.push_back(number(std::uint64_t(empty)) + " empty sound chunk(s) skipped");
  }
}

void headerRepairs(const AviFile& file, const StreamDescription& stream, const Stream& opened,
                   std::vector<std::string>& repairs) {
  const StreamHeader& header = *stream.header;
  const AVISTREAMINFOA& info = opened.info();
  // The direction is judged from the header's value alone: in a file of 50,000 bytes, 60,000 reads
  // as cut and 1,000 as raised.
  if (info.dwSuggestedBufferSize != header.suggestedBufferSize) {
    const bool cut = header.suggestedBufferSize > file.source.size();
    repairs.push_back("suggested buffer size " + number(header.suggestedBufferSize) +
                      (cut ? " cut to the file's size, " : " raised to the largest chunk, ") +
                      number(info.dwSuggestedBufferSize));
  }
  if (opened.formatSize() > stream.format.size())
    repairs.push_back("format of " + number(stream.format.size()) + " bytes widened to " +
                      number(opened.formatSize()));
  const RECT& r = header.frame;
  const RECT& given = info.rcFrame;
  // An empty rectangle in the header is reported only if the opened stream has a real one: 0,0,0,0
  // against 0,0,320,240 counts, empty against empty does not.
  if ((r.right <= r.left || r.bottom <= r.top) && given.right > given.left &&
      given.bottom > given.top)
    repairs.push_back("frame rectangle taken from the picture's size");
}

// The stream must have a header, which reportFile checks. The parameter `number` hides the
// function of that name in here. An AviError ends this stream's report only, leaving its index
// unset if the open threw, while std::bad_alloc passes on to reportFile.
StreamReport reportStream(const char* path, const AviFile& file, int number, LONG n) {
  const StreamDescription& stream = file.layout.streams[std::size_t(number)];
  StreamReport report;
  report.type = stream.header->type;
  try {
    // Opened through the file the report holds, which it shares.
    const auto opened = Stream::open(path, 0, n);
    const StreamIndex& index = file.streams[std::size_t(number)];
    report.index = index.source;
    indexRepairs(file, stream, index, report.repairs);
    lengthRepairs(*stream.header, opened->info(), index, report.repairs);
    headerRepairs(file, stream, *opened, report.repairs);
  } catch (const AviError& error) {
    report.problem = error.what();
  }
  return report;
}

}  // namespace

FileReport reportFile(const char* path) {
  FileReport report;
  try {
    const auto file = openAviFile(path);
    report.repairs = fileRepairs(*file);
    LONG n = 0;
    for (std::size_t i = 0; i < file->layout.streams.size(); ++i) {
      if (!file->layout.streams[i].header) continue;
      // With a headerless list between two good ones, the layout's streams 0 and 2 are opened as 0
      // and 1, because n moves on only for streams with a header.
      report.streams.push_back(reportStream(path, *file, int(i), n++));
    }
  } catch (const AviError& error) {
    // Repairs and streams gathered before the failure stay in the report.
    report.result = error.code();
    report.problem = error.what();
  } catch (const std::bad_alloc&) {
    report.result = AVIERR_MEMORY;
    report.problem = "out of memory";
  }
  return report;
}

}  // namespace platform::avifile
