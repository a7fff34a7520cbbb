// The file being read: positioned reads that never move a shared offset, so
// that two threads may read one file at once. Small reads (chunk headers,
// header chunks, index probes) are served from one cached block, as reading
// the headers takes dozens of them; large reads go to the file directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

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
  static constexpr std::size_t kSmallRead = 256;
  static constexpr std::size_t kBlockBytes = 4096;

  bool readFromFile(std::uint64_t offset, std::span<std::byte> out) const;
  bool readThroughBlock(std::uint64_t offset, std::span<std::byte> out) const;

  int fd_;
  std::uint64_t size_;
  mutable std::mutex blockGuard_;
  mutable std::vector<std::byte> block_;
  mutable std::uint64_t blockOffset_ = 0;
};

}  // namespace platform::avifile
