/*
 * Makes a unique directory through mkdtemp, which fills in the pattern's X characters in place,
 * and removes it on destruction, ignoring errors.
 */
#include "temp_dir.h"

#include <stdexcept>

#include <stdlib.h>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "avishow-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
