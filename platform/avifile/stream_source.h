// What a PAVISTREAM handle stands for: a stream of the file, or a decoded
// view of one. Reads are const and safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "avifile.h"
#include "platform/avifile/stream.h"

namespace platform::avifile {

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual std::size_t formatSize() const = 0;
  virtual std::size_t copyFormat(std::uint32_t position, std::span<std::byte> out) const = 0;
  virtual const AVISTREAMINFOA& info() const = 0;
  virtual LONG length() const = 0;
  // `buffer` may be null (sizes only); arguments are checked by the caller.
  virtual ReadResult read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                          std::uint32_t bufferSize) const = 0;
};

// A stream of the file as it is.
class FileStreamSource final : public StreamSource {
 public:
  explicit FileStreamSource(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
  std::size_t formatSize() const override { return stream_->formatSize(); }
  std::size_t copyFormat(std::uint32_t position, std::span<std::byte> out) const override {
    return stream_->copyFormat(position, out);
  }
  const AVISTREAMINFOA& info() const override { return stream_->info(); }
  LONG length() const override { return stream_->length(); }
  ReadResult read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                  std::uint32_t bufferSize) const override {
    return stream_->read(start, count, buffer, bufferSize);
  }

 private:
  std::unique_ptr<Stream> stream_;
};

}  // namespace platform::avifile
