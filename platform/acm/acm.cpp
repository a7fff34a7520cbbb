// The audio compression manager's calls: arguments, headers, result codes
// and fault injection here; the converting in the installed drivers.
#include "msacm.h"

#include <cstring>
#include <new>

#include "platform/acm/formats.h"
#include "platform/acm/installed.h"
#include "platform/acm/streams.h"
#include "platform/win32/fault_injection.h"

namespace platform::acm {
namespace {

// A fault injected into one of these calls comes back as its result.
std::optional<MMRESULT> faultDue(const char* operation) {
  // The fault's value becomes the call's result unchanged; an empty optional lets the call go on.
  if (auto fault = faults::due(operation)) return MMRESULT(*fault);
  return std::nullopt;
}

constexpr DWORD kSuggestFlags = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                                ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE;
constexpr DWORD kOpenFlags = ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME;
constexpr DWORD kConvertFlags =
    ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

// The fields of the destination that the caller fixed; 0 leaves one free.
std::optional<PcmFormat> wantedPcm(const WAVEFORMATEX& dst, DWORD flags) {
  // The converters make PCM only, so a caller that insists on another tag gets nothing; without
  // the flag, the tag in dst is not looked at.
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dst.wFormatTag != WAVE_FORMAT_PCM) return std::nullopt;
  // The zeros are written out because a default PcmFormat has 16 bits per sample, which would fix
  // a depth the caller left free.
  PcmFormat wanted{0, 0, 0};
  if (flags & ACM_FORMATSUGGESTF_NCHANNELS) wanted.channels = dst.nChannels;
  if (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) wanted.frequency = dst.nSamplesPerSec;
  if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) wanted.bitsPerSample = dst.wBitsPerSample;
  return wanted;
}

// Holds the stream's lock for the whole conversion, so preparing, unpreparing, sizing or closing
// the same stream waits until it ends.
MMRESULT convertWith(Stream& stream, ACMSTREAMHEADER& header, DWORD flags) {
  std::lock_guard guard(stream.lock);
  const auto found = stream.prepared.find(&header);
  if (found == stream.prepared.end()) return ACMERR_UNPREPARED;
  const PreparedBlocks& blocks = found->second;
  // The pointers must be those seen at preparation, while the lengths may shrink but not grow: a
  // header prepared with 4096 source bytes may convert 1000, not 5000.
  if (header.pbSrc != blocks.source || header.cbSrcLength > blocks.sourceLength ||
      header.pbDst != blocks.destination || header.cbDstLength > blocks.destinationLength)
    return MMSYSERR_INVALPARAM;
  std::size_t sourceBytes = header.cbSrcLength;
  // Offers whole source blocks only: with a block of 1024, 2500 bytes become 2500 - 452 = 2048,
  // and the rest shows in cbSrcLengthUsed as not taken. The test for more than 1 also keeps a
  // block of 0 out of the division.
  if ((flags & ACM_STREAMCONVERTF_BLOCKALIGN) && stream.sourceBlock > 1)
    sourceBytes -= sourceBytes % stream.sourceBlock;
  // Cleared first, so a conversion that ends in an exception leaves the header without DONE.
  header.fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  const ConvertResult result = stream.conversion->convert(
      {header.pbSrc, sourceBytes}, {header.pbDst, header.cbDstLength},
      (flags & ACM_STREAMCONVERTF_START) != 0, (flags & ACM_STREAMCONVERTF_END) != 0);
  // The counts and DONE are set even when the converter broke down, so the caller can see how far
  // it got; only the result tells the two apart.
  header.cbSrcLengthUsed = DWORD(result.sourceUsed);
  header.cbDstLengthUsed = DWORD(result.destinationUsed);
  header.fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return result.ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

}  // namespace

// The table is made on first use, once even if several threads arrive together, and serves every
// stream call below.
HandleTable<HACMSTREAM, Stream>& openStreams() {
  static HandleTable<HACMSTREAM, Stream> table;
  return table;
}

}  // namespace platform::acm

using namespace platform::acm;

MMRESULT acmFormatSuggest(HACMDRIVER driver, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, DWORD dstBytes,
                          DWORD flags) {
  if (driver != nullptr || src == nullptr || dst == nullptr || dstBytes < sizeof(WAVEFORMATEX))
    return MMSYSERR_INVALPARAM;
  if ((flags & ~kSuggestFlags) != 0) return MMSYSERR_INVALFLAG;
  if (auto fault = faultDue("acmFormatSuggest")) return *fault;
  const auto source = readSourceFormat(src);
  const auto wanted = wantedPcm(*dst, flags);
  if (!source || !wanted) return ACMERR_NOTPOSSIBLE;
  for (const ConverterDriver* converter : installedConverters()) {
    PcmFormat suggested;
    if (!converter->suggest(*source, *wanted, suggested)) continue;
    // The caller's wishes in dst were copied into wanted, so the block can be overwritten now. All
    // dstBytes are cleared, which leaves zeros behind the WAVEFORMATEX when the caller gave a
    // larger block.
    std::memset(dst, 0, dstBytes);
    *dst = waveFormatOf(suggested);
    return MMSYSERR_NOERROR;
  }
  return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamOpen(LPHACMSTREAM stream, HACMDRIVER driver, LPWAVEFORMATEX src, LPWAVEFORMATEX dst,
                       LPWAVEFILTER filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
  // Cleared before the checks, so a failed open, or a query, leaves a null handle behind.
  if (stream) *stream = nullptr;
  if ((flags & ~kOpenFlags) != 0) return MMSYSERR_INVALFLAG;
  if ((!stream && !query) || driver != nullptr || filter != nullptr || callback != 0 || instance != 0 ||
      src == nullptr || dst == nullptr)
    return MMSYSERR_INVALPARAM;
  if (auto fault = faultDue("acmStreamOpen")) return *fault;
  const auto source = readSourceFormat(src);
  const auto destination = readPcmFormat(dst);
  if (!source || !destination) return ACMERR_NOTPOSSIBLE;
  try {
    for (const ConverterDriver* converter : installedConverters()) {
      if (!converter->canConvert(*source, *destination)) continue;
      // A query stops at canConvert and opens nothing, so a real open may still fail after it.
      if (query) return MMSYSERR_NOERROR;
      auto conversion = converter->open(*source, *destination);
      if (!conversion) continue;
      *stream = openStreams().add(std::make_shared<Stream>(std::move(conversion), source->blockAlign));
      return MMSYSERR_NOERROR;
    }
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamSize(HACMSTREAM handle, DWORD inputBytes, LPDWORD outputBytes, DWORD flags) {
  if (outputBytes) *outputBytes = 0;
  const auto stream = openStreams().find(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
  if (outputBytes == nullptr || inputBytes == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard guard(stream->lock);
  // The flag names what inputBytes counts: SOURCE asks how much room the output needs, DESTINATION
  // how much source fills it.
  const std::size_t size = flags == ACM_STREAMSIZEF_SOURCE
                               ? stream->conversion->destinationBytesFor(inputBytes)
                               : stream->conversion->sourceBytesFor(inputBytes);
  // The size is computed as size_t, so one that does not fit a DWORD is refused instead of cut;
  // *outputBytes then stays 0.
  if (size == 0 || size > 0xFFFFFFFFu) return ACMERR_NOTPOSSIBLE;
  *outputBytes = DWORD(size);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM handle, LPACMSTREAMHEADER header, DWORD flags) {
  const auto stream = openStreams().find(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  if (header == nullptr || header->cbStruct != sizeof(ACMSTREAMHEADER) || header->pbSrc == nullptr ||
      header->cbSrcLength == 0 || header->pbDst == nullptr || header->cbDstLength == 0)
    return MMSYSERR_INVALPARAM;
  std::lock_guard guard(stream->lock);
  // The mark is in the header itself, so one prepared on another stream is refused here too.
  if (header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_INVALPARAM;
  stream->prepared.emplace(
      header, PreparedBlocks{header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength});
  // Assigned, not or-ed in, so other status bits left by the caller are dropped.
  header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM handle, LPACMSTREAMHEADER header, DWORD flags) {
  const auto stream = openStreams().find(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  if ((flags & ~kConvertFlags) != 0) return MMSYSERR_INVALFLAG;
  if (header == nullptr || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (auto fault = faultDue("acmStreamConvert")) return *fault;
  try {
    return convertWith(*stream, *header, flags);
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM handle, LPACMSTREAMHEADER header, DWORD flags) {
  const auto stream = openStreams().find(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  if (header == nullptr || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  std::lock_guard guard(stream->lock);
  // Erasing is also the check: a header that this stream did not prepare is not found and stays
  // untouched.
  if (stream->prepared.erase(header) == 0) return ACMERR_UNPREPARED;
  header->fdwStatus = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM handle, DWORD flags) {
  if (flags != 0) return MMSYSERR_INVALFLAG;
  const auto stream = openStreams().find(handle);
  if (!stream) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard guard(stream->lock);
    // Each header must be unprepared first; until then the stream stays open and usable.
    if (!stream->prepared.empty()) return ACMERR_BUSY;
  }
  // Outside the lock's scope, since the mutex is part of the Stream that goes.
  openStreams().remove(handle);
  return MMSYSERR_NOERROR;
}
