/*
 * Opens a regular file, notes its size once and reads from it by position. Each request is checked
 * against that size, then goes through the cached block under its mutex or straight to pread,
 * which takes no lock. The layers below report failure as false, and only readExactly turns that
 * into an exception.
 */
#include "platform/avifile/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/avifile/errors.h"

namespace platform::avifile {

FileSource::FileSource(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw AviError(AVIERR_FILEOPEN, "the file cannot be opened");
  struct stat status {};
  // A destructor does not run for an object whose constructor throws, so the descriptor is closed
  // by hand.
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd_);
    throw AviError(AVIERR_FILEOPEN, "not a regular file");
  }
  size_ = std::uint64_t(status.st_size);
}

FileSource::~FileSource() { ::close(fd_); }

bool FileSource::readAt(std::uint64_t offset, std::span<std::byte> out) const {
  if (!contains(offset, out.size())) return false;
  return out.size() <= kSmallRead ? readThroughBlock(offset, out) : readFromFile(offset, out);
}

bool FileSource::readThroughBlock(std::uint64_t offset, std::span<std::byte> out) const {
  std::lock_guard lock(blockGuard_);
  // Written with subtractions so that no sum can overflow. With 4096 bytes cached from 1000 on, 16
  // bytes at 5080 fit exactly, while 16 at 5081 need a new block.
  const bool cached = offset >= blockOffset_ && offset - blockOffset_ <= block_.size() &&
                      out.size() <= block_.size() - (offset - blockOffset_);
  if (!cached) {
    // Near the end of the file the block is shorter, but it still covers the request: readAt has
    // checked the range, and a small read is at most 256 bytes.
    block_.resize(std::size_t(std::min<std::uint64_t>(kBlockBytes, size_ - offset)));
    blockOffset_ = offset;
    if (!readFromFile(offset, block_)) {
      // A failed read may have overwritten part of the block; emptied, it cannot serve a later
      // request.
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
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means that the file has become shorter since its size was taken.
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}

void FileSource::readExactly(std::uint64_t offset, std::span<std::byte> out) const {
  if (!readAt(offset, out)) throw AviError(AVIERR_FILEREAD, "the file cannot be read");
}

}  // namespace platform::avifile
