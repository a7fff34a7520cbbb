/*
 * Keeps one ACM stream open, with a prepared header that points into two blocks owned here. The
 * constructor opens the stream and prepares the header; the caller then fills the source block and
 * calls convert, and growSource swaps in a larger block when needed. As the header holds plain
 * pointers into both vectors, neither may be resized while it is prepared.
 */
#include "platform/avifile/acm_conversion.h"

#include <algorithm>

#include "platform/avifile/errors.h"

namespace platform::avifile {

AcmConversion::AcmConversion(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                             std::size_t sourceCapacity)
    : source_(sourceCapacity) {
  auto* in = const_cast<WAVEFORMATEX*>(&source);
  auto* out = const_cast<WAVEFORMATEX*>(&destination);
  if (acmStreamOpen(&stream_, nullptr, in, out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
      MMSYSERR_NOERROR)
    throw AviError(AVIERR_NOCOMPRESSOR, "no converter takes the sound");
  prepare();
}

AcmConversion::~AcmConversion() {
  unprepare();
  acmStreamClose(stream_, 0);
}

// The destination holds what the whole source block may make in one call.
void AcmConversion::prepare() {
  DWORD bytes = 0;
  if (acmStreamSize(stream_, DWORD(source_.size()), &bytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) {
    acmStreamClose(stream_, 0);
    throw AviError(AVIERR_NOCOMPRESSOR, "the converter gives no size");
  }
  destination_.resize(bytes);
  header_ = ACMSTREAMHEADER{sizeof(ACMSTREAMHEADER), 0, source_.data(), DWORD(source_.size()), 0,
                            destination_.data(), DWORD(destination_.size()), 0};
  if (acmStreamPrepareHeader(stream_, &header_, 0) != MMSYSERR_NOERROR) {
    acmStreamClose(stream_, 0);
    throw AviError(AVIERR_NOCOMPRESSOR, "the converter takes no header");
  }
}

void AcmConversion::unprepare() {
  // convert leaves its own lengths in the header, but unpreparing needs those it was prepared
  // with: after converting 1000 bytes of a 4096-byte block, cbSrcLength must be 4096 again.
  header_.cbSrcLength = DWORD(source_.size());
  header_.cbDstLength = DWORD(destination_.size());
  acmStreamUnprepareHeader(stream_, &header_, 0);
}

void AcmConversion::growSource(std::size_t bytes, std::size_t kept) {
  if (bytes <= source_.size()) return;
  // Allocated before anything is undone, so that a failed allocation leaves the conversion as it
  // was.
  std::vector<BYTE> larger(bytes);
  std::copy_n(source_.begin(), std::min(kept, source_.size()), larger.begin());
  // Must come before source_ is replaced: the header still points at the old block and needs its
  // size. Spans taken from source() before this are no longer valid afterwards.
  unprepare();
  source_ = std::move(larger);
  prepare();
}

AcmConversion::Converted AcmConversion::convert(std::size_t sourceBytes, DWORD flags) {
  // sourceBytes must not exceed the source block, as nothing here checks it.
  header_.cbSrcLength = DWORD(sourceBytes);
  header_.cbDstLength = DWORD(destination_.size());
  const MMRESULT result = acmStreamConvert(stream_, &header_, flags);
  if (result != MMSYSERR_NOERROR) return {false, 0, {}};
  // The converter may use less than it was given; the caller has to keep the rest. The bytes made
  // lie in destination_, and the next convert overwrites them.
  return {true, header_.cbSrcLengthUsed, {destination_.data(), header_.cbDstLengthUsed}};
}

}  // namespace platform::avifile
