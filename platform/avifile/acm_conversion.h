// One conversion of the audio compression manager with its prepared header,
// whose source and destination blocks it owns; released whatever way the
// owner goes.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "msacm.h"

namespace platform::avifile {

class AcmConversion {
 public:
  // Throws AviError: AVIERR_NOCOMPRESSOR when no converter takes the formats.
  AcmConversion(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                std::size_t sourceCapacity);
  ~AcmConversion();
  AcmConversion(const AcmConversion&) = delete;
  AcmConversion& operator=(const AcmConversion&) = delete;

  // The source block: the caller puts the bytes to convert at its start.
  std::span<BYTE> source() { return source_; }
  // Makes the source block hold at least `bytes`, keeping its first `kept`.
  void growSource(std::size_t bytes, std::size_t kept);

  struct Converted {
    bool ok;
    std::size_t sourceUsed;
    std::span<const BYTE> made;
  };
  // Converts the block's first `sourceBytes` with the ACM_STREAMCONVERTF_* flags.
  Converted convert(std::size_t sourceBytes, DWORD flags);

 private:
  void prepare();
  void unprepare();

  HACMSTREAM stream_ = nullptr;
  ACMSTREAMHEADER header_{};
  std::vector<BYTE> source_;
  std::vector<BYTE> destination_;
};

}  // namespace platform::avifile
