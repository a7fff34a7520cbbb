// What the reader makes of a file, for tools that explain how a file plays:
// which index each stream's chunks come from, and what the reader repaired
// or passed over on the way. Read-only; the file is parsed afresh unless
// streams of it are open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "avifile.h"
#include "platform/avifile/index_source.h"

namespace platform::avifile {

struct StreamReport {
  FOURCC type = 0;
  std::optional<IndexSource> index;  // none when the stream cannot be opened
  std::vector<std::string> repairs;  // one sentence each
  std::string problem;               // why the stream cannot be opened; empty when it can
};

struct FileReport {
  HRESULT result = AVIERR_OK;        // not AVIERR_OK: the file cannot be read at all
  std::string problem;               // the reader's reason, when it cannot
  std::vector<std::string> repairs;  // of the file as a whole
  // Numbered as AVIStreamOpenFromFileA numbers the streams of any type.
  std::vector<StreamReport> streams;
};

FileReport reportFile(const char* path);

}  // namespace platform::avifile
