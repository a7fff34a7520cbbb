/*
 * Implements the IC calls over the installed codec drivers. ICLocate picks a driver that accepts
 * the formats and puts its decompressor behind a handle; the other calls look that handle up and
 * share the instance while they work. BEGIN stores a session with the accepted formats, decompress
 * checks each frame against it, and END, a new BEGIN or ICClose ends it. The session and the
 * decompressor's operations are used under the instance's lock, while format queries go to the
 * driver without it.
 */
#include "vcm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vcm/formats.h"
#include "platform/vcm/installed.h"
#include "platform/vcm/instances.h"

namespace platform::vcm {
namespace {

// The drivers that the handler names, then the others, each in table order.
// A handler of 0 names none.
std::vector<const CodecDriver*> askingOrder(DWORD handler) {
  // The handler is only a preference: with drivers A, B, C and a handler that names C, the order
  // is C, A, B.
  std::vector<const CodecDriver*> named, others;
  for (const CodecDriver* driver : installedDecompressors())
    (handler != 0 && driver->namedBy(canonicalCompression(handler)) ? named : others)
        .push_back(driver);
  named.insert(named.end(), others.begin(), others.end());
  return named;
}

// Both formats read, and of one size; `out` may be absent.
struct Request {
  InputFormat in;
  std::optional<OutputFormat> out;
};

// An absent `out` gives a request without an output, but an `out` that is present and unreadable
// or of another size fails the whole request.
std::optional<Request> readRequest(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  auto input = readInputFormat(in);
  if (!input) return std::nullopt;
  if (out == nullptr) return Request{*input, std::nullopt};
  auto output = readOutputFormat(out);
  if (!output || !sameSize(*input, *output)) return std::nullopt;
  return Request{*input, *output};
}

bool accepts(const CodecDriver& driver, const Request& request) {
  return driver.canDecompress(request.in, request.out ? &*request.out : nullptr);
}

LRESULT query(Instance& instance, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (in == nullptr) return ICERR_BADPARAM;
  const auto request = readRequest(in, out);
  return request && accepts(instance.driver, *request) ? ICERR_OK : ICERR_BADFORMAT;
}

// The caller holds the instance's lock. Resetting the session keeps the decompressor's end() to
// one call per successful begin, so ending twice does no harm.
void endSession(Instance& instance) {
  if (!instance.session) return;
  instance.decompressor->end();
  instance.session.reset();
}

LRESULT begin(Instance& instance, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  const auto request = readRequest(in, out);
  if (!request || !accepts(instance.driver, *request)) return ICERR_BADFORMAT;
  std::lock_guard guard(instance.lock);
  // The formats are checked before this point, so a rejected BEGIN leaves the running session as
  // it was. If the driver's begin fails below, no session is left and frames get ICERR_NOTBEGUN.
  endSession(instance);
  if (!instance.decompressor->begin(request->in, *request->out)) return ICERR_INTERNAL;
  Session session{request->in, *request->out};
  // Both spans point into the caller's header block, which may be gone after this call, so the
  // stored session must not keep them.
  session.in.extraData = {};
  session.in.palette = {};
  instance.session = session;
  return ICERR_OK;
}

LRESULT end(Instance& instance) {
  std::lock_guard guard(instance.lock);
  if (!instance.session) return ICERR_NOTBEGUN;
  endSession(instance);
  return ICERR_OK;
}

// Needs no session, so the period can be set before BEGIN.
LRESULT setFramePeriod(Instance& instance, DWORD_PTR microseconds) {
  std::lock_guard guard(instance.lock);
  instance.decompressor->setFramePeriod(std::int64_t(microseconds));
  return ICERR_OK;
}

LRESULT resultOf(DecodeResult decoded) {
  switch (decoded) {
    case DecodeResult::picture:
      return ICERR_OK;
    case DecodeResult::noPicture:
      return ICERR_DONTDRAW;
    case DecodeResult::failed:
      break;
  }
  return ICERR_BADFRAME;
}

LRESULT decompress(Instance& instance, DWORD flags, const BITMAPINFOHEADER* in, const void* data,
                   const BITMAPINFOHEADER* out, void* bits) {
  if (in == nullptr || out == nullptr || bits == nullptr) return ICERR_BADPARAM;
  std::lock_guard guard(instance.lock);
  if (!instance.session) return ICERR_NOTBEGUN;
  const auto input = readInputFormat(in);
  const auto output = readOutputFormat(out);
  if (!input || !output || !input->sameStream(instance.session->in) ||
      *output != instance.session->out)
    return ICERR_BADFORMAT;
  const std::size_t size = in->biSizeImage;
  // Must come before the test for an empty frame: a drain also has size 0 and would otherwise be
  // answered with ICERR_DONTDRAW without reaching the decompressor.
  if (flags == ICDECOMPRESS_DRAIN) {
    if (size != 0) return ICERR_BADPARAM;
    return resultOf(instance.decompressor->drain(static_cast<BYTE*>(bits)));
  }
  if (size == 0) return ICERR_DONTDRAW;  // a dropped frame: the picture stays
  if (size > maxFrameBytes(*input)) return ICERR_BADSIZE;
  // Tested only now, so that a dropped frame or a drain may pass null data.
  if (data == nullptr) return ICERR_BADPARAM;
  const std::span frame(static_cast<const BYTE*>(data), size);
  // The palette comes from this call's header, not from the session, so a colour table that
  // changes between frames reaches the decompressor.
  return resultOf(
      instance.decompressor->decompress(frame, input->palette, static_cast<BYTE*>(bits)));
}

// Names are ASCII.
template <std::size_t N>
void copyName(const char* name, WCHAR (&to)[N]) {
  std::size_t i = 0;
  // Stops one short of N to leave room for the terminator: an array of 16 takes at most 15
  // characters, and longer names are cut.
  for (; name[i] != '\0' && i + 1 < N; ++i) to[i] = WCHAR(static_cast<unsigned char>(name[i]));
  to[i] = 0;
}

}  // namespace
}  // namespace platform::vcm

using namespace platform::vcm;

HIC ICLocate(DWORD fccType, DWORD fccHandler, LPBITMAPINFOHEADER in, LPBITMAPINFOHEADER out,
             WORD mode) {
  if (fccType != ICTYPE_VIDEO || mode != ICMODE_DECOMPRESS) return nullptr;
  const auto request = readRequest(in, out);
  if (!request) return nullptr;
  for (const CodecDriver* driver : askingOrder(fccHandler)) {
    if (!accepts(*driver, *request)) continue;
    // A driver that accepts the formats but opens nothing is passed over, and the next one is
    // asked.
    if (auto decompressor = driver->open())
      return openInstances().add(std::make_shared<Instance>(*driver, std::move(decompressor)));
  }
  return nullptr;
}

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
  const auto instance = openInstances().find(hic);
  if (!instance) return ICERR_BADHANDLE;
  // p1 and p2 are headers only for QUERY and BEGIN; SET_PERIOD carries a plain number in p1, so
  // neither may be dereferenced before the message is known.
  const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(p1);
  const auto* out = reinterpret_cast<const BITMAPINFOHEADER*>(p2);
  switch (msg) {
    case ICM_DECOMPRESS_QUERY:
      return query(*instance, in, out);
    case ICM_DECOMPRESS_BEGIN:
      return begin(*instance, in, out);
    case ICM_DECOMPRESS_END:
      return end(*instance);
    case ICM_DECOMPRESS_SET_PERIOD:
      return setFramePeriod(*instance, p1);
    default:
      return ICERR_UNSUPPORTED;
  }
}

LRESULT ICDecompress(HIC hic, DWORD flags, LPBITMAPINFOHEADER in, LPVOID data,
                     LPBITMAPINFOHEADER out, LPVOID bits) {
  const auto instance = openInstances().find(hic);
  if (!instance) return ICERR_BADHANDLE;
  if (flags != 0 && flags != ICDECOMPRESS_DRAIN) return ICERR_BADFLAGS;
  return decompress(*instance, flags, in, data, out, bits);
}

LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD cb) {
  const auto instance = openInstances().find(hic);
  if (!instance || info == nullptr) return 0;
  ICINFO filled{};
  filled.dwSize = sizeof filled;
  filled.fccType = ICTYPE_VIDEO;
  copyName(instance->driver.name(), filled.szName);
  copyName(instance->driver.name(), filled.szDescription);
  // A caller with a smaller structure gets only its first cb bytes, though dwSize still gives the
  // full size; the return value tells how much was copied.
  const std::size_t cbFilled = std::min<std::size_t>(cb, sizeof filled);
  std::memcpy(info, &filled, cbFilled);
  return LRESULT(cbFilled);
}

LRESULT ICClose(HIC hic) {
  // Removing the handle first makes later lookups fail; the lock then waits for an operation in
  // progress before the session ends. The guard is declared after `instance`, so it unlocks before
  // this reference is dropped and the mutex is never destroyed while held.
  const auto instance = openInstances().remove(hic);
  if (!instance) return ICERR_BADHANDLE;
  std::lock_guard guard(instance->lock);
  endSession(*instance);
  return ICERR_OK;
}
