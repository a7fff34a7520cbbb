/*
 * Reads byte ranges of one regular file and identifies a file by its device, inode, size and
 * times. Small reads go through a single cached block, which readAt and readAhead share under a
 * mutex; larger ones go straight to the file. Both check the range against the file's bounds
 * first, and the helpers they call rely on that.
 */
#include "platform/avifile/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/avifile/errors.h"
#include "platform/avifile/library.h"

namespace platform::avifile {
namespace {

std::atomic<std::uint64_t> fileReads{0};

std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileIdentity identityFrom(const struct stat& status) {
  return {.device = std::uint64_t(status.st_dev),
          .inode = std::uint64_t(status.st_ino),
          .size = std::uint64_t(status.st_size),
          .modifiedNs = nanoseconds(status.st_mtim),
          .changedNs = nanoseconds(status.st_ctim)};
}

}  // namespace

std::uint64_t fileReadCount() { return fileReads.load(); }

std::optional<FileIdentity> identityOf(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0) return std::nullopt;
  return identityFrom(status);
}

FileSource::FileSource(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw AviError(AVIERR_FILEOPEN, "the file cannot be opened");
  struct stat status {};
  // A constructor that throws gets no destructor call, so the descriptor is closed by hand. fstat
  // asks about the file that was opened, even if the path has since come to name another.
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd_);
    throw AviError(AVIERR_FILEOPEN, "not a regular file");
  }
  identity_ = identityFrom(status);
}

FileSource::~FileSource() { ::close(fd_); }

bool FileSource::readAt(std::uint64_t offset, std::span<std::byte> out) const {
  if (!contains(offset, out.size())) return false;
  return out.size() <= kSmallRead ? readThroughBlock(offset, out, kBlockBytes) : readFromFile(offset, out);
}

void FileSource::readAhead(std::uint64_t offset, std::span<std::byte> out) const {
  const bool read = contains(offset, out.size()) &&
                    (out.size() <= kSmallRead ? readThroughBlock(offset, out, kAheadBlockBytes)
                                              : readFromFile(offset, out));
  if (!read) throw AviError(AVIERR_FILEREAD, "the file cannot be read");
}

bool FileSource::readThroughBlock(std::uint64_t offset, std::span<std::byte> out,
                                  std::size_t blockBytes) const {
  std::lock_guard lock(blockGuard_);
  // Subtracting, rather than adding offset and size, keeps the test from overflowing. With 4096
  // bytes cached from offset 1000, a read of 16 at 5080 is served from them; at 5084 only 12
  // remain, so the block is refilled from there.
  const bool cached = offset >= blockOffset_ && offset - blockOffset_ <= block_.size() &&
                      out.size() <= block_.size() - (offset - blockOffset_);
  if (!cached) {
    block_.resize(std::size_t(std::min<std::uint64_t>(blockBytes, size() - offset)));
    blockOffset_ = offset;
    if (!readFromFile(offset, block_)) {
      // blockOffset_ has already moved, so bytes left in the block would be served as those at the
      // new offset.
      block_.clear();
      return false;
    }
  }
  std::copy_n(block_.begin() + std::ptrdiff_t(offset - blockOffset_), out.size(), out.begin());
  return true;
}

bool FileSource::readFromFile(std::uint64_t offset, std::span<std::byte> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    ++fileReads;
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ends sooner than expected, and retrying would loop forever; out may be
    // partly filled by then.
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}

void FileSource::readExactly(std::uint64_t offset, std::span<std::byte> out) const {
  if (!readAt(offset, out)) throw AviError(AVIERR_FILEREAD, "the file cannot be read");
}

}  // namespace platform::avifile
