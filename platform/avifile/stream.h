// Per-stream state: one stream of an open AVI file, with its format, its
// information block and its sample table. Reads are const and use
// positioned file reads, so one stream may be read from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "avifile.h"
#include "platform/avifile/layout.h"
#include "platform/avifile/sample_table.h"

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

  std::span<const std::byte> format() const { return format_; }
  const AVISTREAMINFOA& info() const { return info_; }
  LONG length() const { return LONG(samples_.length()); }

  // `buffer` may be null (sizes only); arguments are checked by the caller.
  ReadResult read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                  std::uint32_t bufferSize) const;

 private:
  Stream(std::shared_ptr<const AviFile> file, int number);
  ReadResult readChunk(std::uint32_t start, std::byte* buffer, std::uint32_t bufferSize) const;
  ReadResult readFixedSize(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                           std::uint32_t bufferSize) const;

  std::shared_ptr<const AviFile> file_;
  std::vector<std::byte> format_;
  SampleTable samples_;
  AVISTREAMINFOA info_{};
};

}  // namespace platform::avifile
