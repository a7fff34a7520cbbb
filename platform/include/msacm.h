// The audio compression manager: find a converter for a sound format, ask it
// for the PCM it decodes to, and convert through it.
//
// A stream converts a byte stream in its source format into PCM in its
// destination format. Each acmStreamConvert takes what it can of the source
// (whole frames or blocks; a frame cut by the end of the source stays in the
// converter until the next call, or comes out with ACM_STREAMCONVERTF_END)
// and writes no more than the destination holds: what it did not take, the
// caller gives again. Streams are used from one thread at a time each.
#pragma once

#include <cstdint>

#include "mmresult.h"
#include "wave.h"
#include "win32.h"

struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;  // a converter chosen by the caller; only null (any) is offered
struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;  // an open conversion; null is none
using LPHACMSTREAM = HACMSTREAM*;
struct WAVEFILTER;  // filters are not offered: always null
using LPWAVEFILTER = WAVEFILTER*;

// ---- Result codes --------------------------------------------------------

// MMSYSERR_* (mmresult.h): MMSYSERR_ERROR when a conversion failed,
// MMSYSERR_INVALHANDLE for a stream that is not open.
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 0x200;  // no installed converter takes the formats
constexpr MMRESULT ACMERR_BUSY = 0x201;         // headers are still prepared on the stream
constexpr MMRESULT ACMERR_UNPREPARED = 0x202;   // the header was not prepared on this stream

// ---- Flags ---------------------------------------------------------------

// acmFormatSuggest: which fields of the destination the caller has set; the
// others the converter chooses. The tag, when given, must be WAVE_FORMAT_PCM.
constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;

// acmStreamOpen: only asks whether a converter takes the formats; no stream
// is opened (the handle pointer may then be null).
constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
// Conversion need not keep up with real time: always so here.
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;

// acmStreamSize: the input is a number of source bytes (and the answer the
// destination bytes they may make), or of destination bytes (and the answer
// the source bytes that make at most that many).
constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;

// acmStreamConvert: START drops what the converter holds from earlier
// calls (the source jumps); END lets out what it holds back (the source
// ends); BLOCKALIGN takes whole blocks of the source only.
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;

// ACMSTREAMHEADER::fdwStatus.
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

// ---- Stream header -------------------------------------------------------

// The caller's source and destination blocks for conversions. Prepared on
// one stream, it may convert any number of times, its lengths changed in
// between (never beyond what it was prepared with); then it is unprepared.
struct ACMSTREAMHEADER {
  DWORD cbStruct;   // sizeof(ACMSTREAMHEADER)
  DWORD fdwStatus;  // ACMSTREAMHEADER_STATUSF_*; 0 before it is prepared
  LPBYTE pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;  // set by acmStreamConvert
  LPBYTE pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;  // set by acmStreamConvert
};
using LPACMSTREAMHEADER = ACMSTREAMHEADER*;

// ---- Calls ---------------------------------------------------------------

// Fills `dst` (of `dstBytes`, at least a WAVEFORMATEX) with the PCM format
// that some installed converter decodes `src` to, keeping the fields that
// `flags` names as the caller set them.
MMRESULT acmFormatSuggest(HACMDRIVER driver, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, DWORD dstBytes,
                          DWORD flags);

// Opens a conversion from `src` to the PCM format `dst`, through the first
// installed converter that takes both. No filter, callback or instance data.
MMRESULT acmStreamOpen(LPHACMSTREAM stream, HACMDRIVER driver, LPWAVEFORMATEX src, LPWAVEFORMATEX dst,
                       LPWAVEFILTER filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD inputBytes, LPDWORD outputBytes, DWORD flags);

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
// Sets cbSrcLengthUsed and cbDstLengthUsed, and the DONE status.
MMRESULT acmStreamConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags);

// ACMERR_BUSY while a header is still prepared on it.
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
