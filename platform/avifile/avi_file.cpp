#include "platform/avifile/avi_file.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform::avifile {
namespace {

// The files that open streams hold, each known by the state it was parsed in.
class OpenFiles {
 public:
  std::shared_ptr<const AviFile> find(const FileIdentity& identity) {
    std::lock_guard lock(guard_);
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    const auto it = std::find_if(files_.begin(), files_.end(),
                                 [&](const auto& entry) { return entry.first == identity; });
    return it == files_.end() ? nullptr : it->second.lock();
  }

  void add(const std::shared_ptr<const AviFile>& file) {
    std::lock_guard lock(guard_);
    files_.emplace_back(file->source.identity(), file);
  }

 private:
  std::mutex guard_;
  std::vector<std::pair<FileIdentity, std::weak_ptr<const AviFile>>> files_;
};

OpenFiles openFiles;

}  // namespace

// The index is worked out from the source and the layout, which are
// initialised before it.
AviFile::AviFile(const char* path)
    : source(path), layout(readLayout(source)), streams(indexStreams(source, layout)) {}

std::shared_ptr<const AviFile> openAviFile(const char* path) {
  if (const auto identity = identityOf(path)) {
    if (auto file = openFiles.find(*identity)) return file;
  }
  auto file = std::make_shared<const AviFile>(path);
  openFiles.add(file);
  return file;
}

}  // namespace platform::avifile
