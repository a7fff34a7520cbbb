// Per-stream state: one stream of an open AVI file, with its format, its
// information block and its sample table. Reads are const and use
// positioned file reads, so one stream may be read from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "avifile.h"
#include "platform/avifile/avi_file.h"
#include "platform/avifile/palette_history.h"
#include "platform/avifile/sample_table.h"
#include "platform/avifile/stream_format.h"

namespace platform::avifile {

struct ReadResult {
  HRESULT result;
  LONG bytes;
  LONG samples;
};

class Stream {
 public:
  // Stream n of the given type (0: of any type); throws AviError.
  static std::unique_ptr<Stream> open(const char* path, FOURCC type, LONG n);

  // The format's size, the same at every position.
  std::size_t formatSize() const { return format_.size(); }
  // Copies as much of the format in effect at sample `position` as `out`
  // holds: the stream's format with every palette change up to there.
  std::size_t copyFormat(std::uint32_t position, std::span<std::byte> out) const;
  const AVISTREAMINFOA& info() const { return info_; }
  LONG length() const { return LONG(samples_.length()); }

  // `buffer` may be null (sizes only); arguments are checked by the caller.
  ReadResult read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                  std::uint32_t bufferSize) const;

 private:
  Stream(std::shared_ptr<const AviFile> file, int number);
  void readPaletteChanges(const std::vector<PaletteChangeRef>& changes);
  ReadResult readChunk(std::uint32_t start, std::byte* buffer, std::uint32_t bufferSize) const;
  ReadResult readFixedSize(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                           std::uint32_t bufferSize) const;

  std::shared_ptr<const AviFile> file_;
  const StreamDescription& description_;  // in file_
  std::vector<std::byte> format_;
  std::optional<ColourTable> colourTable_;  // palettised video only
  std::optional<PaletteHistory> palettes_;  // when its palette changes
  SampleTable samples_;
  AVISTREAMINFOA info_{};
};

}  // namespace platform::avifile
