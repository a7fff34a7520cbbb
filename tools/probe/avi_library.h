// The AVI library and its streams, held for a scope.
#pragma once

#include <memory>

#include "avifile.h"

namespace probe {

class AviLibrary {
 public:
  AviLibrary() { AVIFileInit(); }
  ~AviLibrary() { AVIFileExit(); }
  AviLibrary(const AviLibrary&) = delete;
  AviLibrary& operator=(const AviLibrary&) = delete;
};

struct StreamReleaser {
  void operator()(AVISTREAM__* stream) const { AVIStreamRelease(stream); }
};
using StreamHandle = std::unique_ptr<AVISTREAM__, StreamReleaser>;

// Stream n of the given type (0: of any type), or null.
inline StreamHandle openStream(const char* path, DWORD type, LONG n) {
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFileA(&stream, path, type, n, OF_READ, nullptr) != AVIERR_OK) return {};
  return StreamHandle(stream);
}

}  // namespace probe
