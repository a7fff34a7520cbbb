// How the reader reports a file it cannot use: an exception that carries the
// result code, turned into that code at the API boundary.
#pragma once

#include <stdexcept>

#include "avifile.h"

namespace platform::avifile {

class AviError : public std::runtime_error {
 public:
  AviError(HRESULT code, const char* what) : std::runtime_error(what), code_(code) {}
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

[[noreturn]] inline void malformed(const char* what) { throw AviError(AVIERR_BADFORMAT, what); }

}  // namespace platform::avifile
