// The file being read: positioned reads that never move a shared offset, so
// that two threads may read one file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::avifile {

class FileSource {
 public:
  // Opens a regular file for reading; throws AviError(AVIERR_FILEOPEN).
  explicit FileSource(const char* path);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const { return size_; }
  bool contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // Fills `out` from `offset` on; false when the file ends first or fails.
  bool readAt(std::uint64_t offset, std::span<std::byte> out) const;
  // The same, throwing AviError(AVIERR_FILEREAD) on failure.
  void readExactly(std::uint64_t offset, std::span<std::byte> out) const;

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace platform::avifile
