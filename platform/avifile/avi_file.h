// Per-file state: the file, what its headers say, and where every stream's
// chunks lie, worked out once and shared by all of the file's open streams.
#pragma once

#include <memory>
#include <vector>

#include "platform/avifile/chunk_index.h"
#include "platform/avifile/file_source.h"
#include "platform/avifile/layout.h"

namespace platform::avifile {

struct AviFile {
  // Opens the file, reads its headers and indexes its streams; throws
  // AviError.
  explicit AviFile(const char* path);

  FileSource source;
  FileLayout layout;
  std::vector<StreamIndex> streams;  // numbered as layout.streams
};

// The file at `path`, parsed once while any of its streams is open: opening
// another stream of it then finds the same file (the same inode, of the
// same size and times) and reads nothing. Throws AviError.
std::shared_ptr<const AviFile> openAviFile(const char* path);

}  // namespace platform::avifile
