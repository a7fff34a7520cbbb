// The file being read: positioned reads that never move a shared offset, so
// that two threads may read one file at once. Small reads (chunk headers,
// header chunks, index probes) are served from one cached block, as reading
// the headers takes dozens of them; large reads go to the file directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform::avifile {

// Tells one state of one file from any other: the same inode with the same
// size and times is taken to hold the same bytes.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` now; none when there is no such file.
std::optional<FileIdentity> identityOf(const char* path);

class FileSource {
 public:
  // Opens a regular file for reading; throws AviError(AVIERR_FILEOPEN).
  explicit FileSource(const char* path);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const { return identity_.size; }
  const FileIdentity& identity() const { return identity_; }
  bool contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }

  // Fills `out` from `offset` on; false when the file ends first or fails.
  bool readAt(std::uint64_t offset, std::span<std::byte> out) const;
  // The same, throwing AviError(AVIERR_FILEREAD) on failure.
  void readExactly(std::uint64_t offset, std::span<std::byte> out) const;
  // A small read of a walk forward through the file chunk after chunk, such
  // as a scan of the movie data: a miss fills the block with the 64 KiB from
  // `offset` on, so that the walk costs a read per 64 KiB, not per chunk.
  // Throws as readExactly.
  void readAhead(std::uint64_t offset, std::span<std::byte> out) const;

 private:
  static constexpr std::size_t kSmallRead = 256;
  static constexpr std::size_t kBlockBytes = 4096;
  // With room for a small read that starts in the last bytes of 64 KiB, so
  // that the next miss lies a whole 64 KiB further on.
  static constexpr std::size_t kAheadBlockBytes = (64u << 10) + kSmallRead;

  bool readFromFile(std::uint64_t offset, std::span<std::byte> out) const;
  bool readThroughBlock(std::uint64_t offset, std::span<std::byte> out, std::size_t blockBytes) const;

  int fd_;
  FileIdentity identity_;
  mutable std::mutex blockGuard_;
  mutable std::vector<std::byte> block_;
  mutable std::uint64_t blockOffset_ = 0;
};

}  // namespace platform::avifile
