// The AVI file library: streams of an AVI file, their formats, information
// blocks and samples, read through our own RIFF and OpenDML reader.
//
// A video stream's sample is one chunk (zero-length chunks included). A sound
// stream with a fixed block size (PCM, or any stream whose header gives a
// sample size) has samples of that many bytes, read across chunks; a sound
// stream whose header gives sample size 0 and whose format is not PCM has
// variable-size samples, one per chunk. Sample positions count from 0, the
// first sample the file holds.
//
// Streams stay usable until they are released, also after AVIFileExit. Two
// streams may be used at the same time from two threads, one each.
#pragma once

#include "unknown.h"  // ULONG
#include "win32.h"

// An open stream. Handles of released streams are recognised and refused.
struct AVISTREAM__;
using PAVISTREAM = AVISTREAM__*;

constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');

// The only open mode: files are read, never written.
constexpr UINT OF_READ = 0;

// What a stream's information block says about its capabilities.
constexpr DWORD AVIFILECAPS_CANREAD = 0x0001;

// Of a stream's dwFlags: its format changes during the stream (a palettised
// video stream with palette changes); dwFormatChangeCount says how often.
// Set where the stream holds changes, and where its header says it does.
constexpr DWORD AVISTREAMINFO_FORMATCHANGES = 0x00010000;

struct AVISTREAMINFOA {
  DWORD fccType;     // streamtypeVIDEO, streamtypeAUDIO, ...
  DWORD fccHandler;  // the preferred decompressor, as the file gives it
  DWORD dwFlags;     // the stream header's flags, AVISTREAMINFO_FORMATCHANGES as well
  DWORD dwCaps;      // AVIFILECAPS_*
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;  // dwRate / dwScale samples per second
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;  // samples the file really holds
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;  // never smaller than the stream's largest chunk
  DWORD dwQuality;
  DWORD dwSampleSize;  // bytes per sample; 0 when every chunk is one sample
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;  // the format changes the stream holds
  char szName[64];  // from the stream's name chunk, zero-terminated
};
static_assert(sizeof(AVISTREAMINFOA) == 140);
using AVISTREAMINFO = AVISTREAMINFOA;
using LPAVISTREAMINFOA = AVISTREAMINFOA*;

// ---- Result codes --------------------------------------------------------

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviError(std::uint32_t code) { return MakeHResult(0x8004A000u | code); }
constexpr HRESULT AVIERR_BADFORMAT = MakeAviError(0x01);       // not an AVI file, or malformed
constexpr HRESULT AVIERR_MEMORY = MakeAviError(0x02);          // out of memory
constexpr HRESULT AVIERR_FILEREAD = MakeAviError(0x03);        // the file could not be read
constexpr HRESULT AVIERR_FILEOPEN = MakeAviError(0x04);        // the file could not be opened
constexpr HRESULT AVIERR_NODATA = MakeAviError(0x05);          // no such stream, or no samples there
constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeAviError(0x06);  // the sample does not fit
constexpr HRESULT AVIERR_BADPARAM = MakeAviError(0x07);        // an argument out of its range
constexpr HRESULT AVIERR_BADHANDLE = MakeAviError(0x08);       // not an open stream
constexpr HRESULT AVIERR_NOTINIT = MakeAviError(0x09);         // AVIFileInit was not called
constexpr HRESULT AVIERR_NOCOMPRESSOR = MakeAviError(0x0A);    // no installed converter takes the stream

// ---- Library -------------------------------------------------------------

// Counted: the library is usable while more AVIFileInit calls than
// AVIFileExit calls were made.
void AVIFileInit();
void AVIFileExit();

// ---- Streams -------------------------------------------------------------

// Opens stream `n` (0 = the first) among the file's streams of type
// `fccType` (0: of any type). `mode` must be OF_READ; `handlerClass` is not
// used, as there is one file handler. *stream is null on failure.
// AVIERR_FILEOPEN: no such file; AVIERR_BADFORMAT: not an AVI file, or the
// stream's headers are malformed; AVIERR_NODATA: no such stream.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, LPCSTR path, DWORD fccType, LONG n, UINT mode,
                               void* handlerClass);
inline HRESULT AVIStreamOpenFromFile(PAVISTREAM* stream, LPCSTR path, DWORD fccType, LONG n,
                                     UINT mode, void* handlerClass) {
  return AVIStreamOpenFromFileA(stream, path, fccType, n, mode, handlerClass);
}

// The stream's format in effect at sample `position`: for a palettised
// video stream, the colour table with every palette change up to that
// frame applied (a change applies from the frame that follows it in the
// file); the size is the same at every position. With a null `format`,
// *size becomes the format's size; otherwise as much of the format as *size
// bytes hold is copied and *size becomes the number of bytes copied. A sound
// format always has the full WAVEFORMATEX length, cbSize included.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG* size);

// Copies the first `size` bytes (at most sizeof(AVISTREAMINFOA)) of the
// stream's information block.
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
inline HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
  return AVIStreamInfoA(stream, info, size);
}

// The number of samples, or -1 for a handle that is not an open stream.
LONG AVIStreamLength(PAVISTREAM stream);

// Reads samples from `start` on into `buffer` of `bufferSize` bytes; either
// count pointer may be null.
// - Fixed-size samples: as many whole samples, up to `count`, as the buffer
//   holds. A null buffer gives the bytes and samples that `count` needs.
// - One sample per chunk: one sample (when count > 0). A buffer too small for
//   it gives AVIERR_BUFFERTOOSMALL, writes nothing and sets *bytes to the
//   size needed; a null buffer gives that size alone.
// A start at or past the end reads nothing and gives AVIERR_NODATA.
HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG count, LPVOID buffer, LONG bufferSize,
                      LONG* bytes, LONG* samples);

// ---- Decoded streams -----------------------------------------------------

using CLSID = GUID;

// What AVIMakeCompressedStream makes of its source. Of a sound stream:
// fccType streamtypeAUDIO, lpFormat the PCM format (a WAVEFORMATEX of
// cbFormat bytes) it decodes to; the other fields 0.
struct AVICOMPRESSOPTIONS {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwKeyFrameEvery;
  DWORD dwQuality;
  DWORD dwBytesPerSecond;
  DWORD dwFlags;
  LPVOID lpFormat;
  DWORD cbFormat;
  LPVOID lpParms;
  DWORD cbParms;
  DWORD dwInterleaveEvery;
};
using LPAVICOMPRESSOPTIONS = AVICOMPRESSOPTIONS*;

// A new stream over a compressed sound stream `source`, decoded through the
// audio compression manager: its format is the PCM format of the options,
// its samples that format's blocks, the decoded sound. Its length and
// information block follow from the source's rate and length; a read at any
// position gives the sound there (decoded on from the packet before it),
// sequential reads decode each packet once, and sound the source lacks (a
// packet that does not decode, the end of a track shorter than its header
// says) reads as silence. It holds only a few packets at a time. The new
// stream keeps its source open until it is released itself. `handler` must
// be null. AVIERR_NOCOMPRESSOR: no installed converter takes the source.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, LPAVICOMPRESSOPTIONS options,
                                CLSID* handler);

// Closes the stream; returns the references left, always 0.
ULONG AVIStreamRelease(PAVISTREAM stream);
