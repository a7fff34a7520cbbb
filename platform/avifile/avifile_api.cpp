// The AVIFile calls: argument checks, result codes and fault injection here;
// the reading itself in Stream.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "avifile.h"
#include "platform/avifile/decoded_stream.h"
#include "platform/avifile/errors.h"
#include "platform/avifile/handles.h"
#include "platform/avifile/library.h"
#include "platform/win32/fault_injection.h"

namespace platform::avifile {
namespace {

// AVIFileInit calls less AVIFileExit calls. After two of the first and one of the second it is 1,
// and files can still be opened.
std::atomic<int> initialised{0};

// Runs a call that may throw: AviError gives its code, a failed allocation
// AVIERR_MEMORY. No exception leaves the library.
template <typename Call>
HRESULT guarded(Call call) {
  try {
    return call();
  } catch (const AviError& error) {
    return error.code();
  } catch (const std::bad_alloc&) {
    return AVIERR_MEMORY;
  }
}

}  // namespace

int initCount() { return initialised.load(); }
int openStreamCount() { return handles::count(); }

}  // namespace platform::avifile

namespace avifile = platform::avifile;
namespace faults = platform::faults;

void AVIFileInit() { ++avifile::initialised; }

// Closes no streams; those still open keep their handles until AVIStreamRelease.
void AVIFileExit() { --avifile::initialised; }

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, LPCSTR path, DWORD fccType, LONG n, UINT mode,
                               void* /*handlerClass*/) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  // Files are opened for reading and nothing else; every other mode is refused.
  if (!path || mode != OF_READ) return AVIERR_BADPARAM;
  // Opening a file is the one call that checks the count; the calls that take a handle do not.
  if (avifile::initialised.load() <= 0) return AVIERR_NOTINIT;
  // An injected fault comes after the argument checks and before the work, here and in the calls
  // below, so bad arguments give their own codes even while a fault is due.
  if (auto fault = faults::due("AVIStreamOpenFromFileA")) return *fault;
  // When opening throws, the assignment does not happen and *stream keeps the null set above.
  return avifile::guarded([&] {
    *stream = avifile::handles::add(
        std::make_shared<avifile::FileStreamSource>(avifile::Stream::open(path, fccType, n)));
    return AVIERR_OK;
  });
}

HRESULT AVIStreamReadFormat(PAVISTREAM handle, LONG position, LPVOID format, LONG* size) {
  const auto stream = avifile::handles::find(handle);
  if (!stream) return AVIERR_BADHANDLE;
  // *size is read only when there is a buffer. Without one it is purely an output, so the caller
  // need not have set it.
  if (!size || (format && *size < 0)) return AVIERR_BADPARAM;
  if (auto fault = faults::due("AVIStreamReadFormat")) return *fault;
  // Without a buffer the call just tells the size, so a caller can ask first, allocate, and call
  // again.
  if (!format) {
    *size = LONG(stream->formatSize());
    return AVIERR_OK;
  }
  // Before the first sample the first sample's format holds.
  const std::uint32_t at = std::uint32_t(std::max<LONG>(position, 0));
  *size = LONG(stream->copyFormat(at, {static_cast<std::byte*>(format), std::size_t(*size)}));
  return AVIERR_OK;
}

HRESULT AVIStreamInfoA(PAVISTREAM handle, AVISTREAMINFOA* info, LONG size) {
  const auto stream = avifile::handles::find(handle);
  if (!stream) return AVIERR_BADHANDLE;
  if (!info || size < 0) return AVIERR_BADPARAM;
  if (auto fault = faults::due("AVIStreamInfoA")) return *fault;
  const AVISTREAMINFOA& source = stream->info();
  // Copies no more than the caller's structure holds: a smaller size gets the leading fields, 0
  // gets nothing, and a larger one leaves the bytes beyond untouched. All of these succeed.
  std::memcpy(info, &source, std::min(sizeof source, std::size_t(size)));
  return AVIERR_OK;
}

LONG AVIStreamLength(PAVISTREAM handle) {
  const auto stream = avifile::handles::find(handle);
  // The result is a length and has no room for an error code, so -1 stands for an unknown handle.
  return stream ? stream->length() : -1;
}

HRESULT AVIStreamRead(PAVISTREAM handle, LONG start, LONG count, LPVOID buffer, LONG bufferSize,
                      LONG* bytes, LONG* samples) {
  // Cleared before the first check, so that each error return below leaves counts of 0 rather than
  // old values.
  if (bytes) *bytes = 0;
  if (samples) *samples = 0;
  const auto stream = avifile::handles::find(handle);
  if (!stream) return AVIERR_BADHANDLE;
  // bufferSize counts only together with a buffer; without one even a negative size is accepted,
  // and the stream is given 0.
  if (start < 0 || count < 0 || (buffer && bufferSize < 0)) return AVIERR_BADPARAM;
  if (auto fault = faults::due("AVIStreamRead")) return *fault;
  const avifile::ReadResult read =
      stream->read(std::uint32_t(start), std::uint32_t(count), static_cast<std::byte*>(buffer),
                   buffer ? std::uint32_t(bufferSize) : 0);
  // Passed on whatever read.result says, so a failed read also reports the counts the stream gave.
  if (bytes) *bytes = read.bytes;
  if (samples) *samples = read.samples;
  return read.result;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM handle, LPAVICOMPRESSOPTIONS options,
                                CLSID* handler) {
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  // Looked up after the output is cleared, so an unknown handle still leaves *compressed null.
  const auto source = avifile::handles::find(handle);
  if (!source) return AVIERR_BADHANDLE;
  // Options are required, while a handler of the caller's choice is refused.
  if (!options || handler) return AVIERR_BADPARAM;
  if (auto fault = faults::due("AVIMakeCompressedStream")) return *fault;
  // Making the stream and registering it both run guarded, so a failure in either becomes a result
  // code and *compressed stays null.
  return avifile::guarded([&] {
    *compressed = avifile::handles::add(avifile::DecodedStream::make(source, *options));
    return AVIERR_OK;
  });
}

ULONG AVIStreamRelease(PAVISTREAM handle) {
  // The result is 0 whether or not the handle was known, so it cannot be used as a count of
  // remaining references.
  avifile::handles::remove(handle);
  return 0;
}
