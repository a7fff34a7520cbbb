// DirectSound: the sound device object and its secondary sound buffers,
// mixed into the default output device.
#pragma once

#include "unknown.h"
#include "wave.h"
#include "win32.h"

// ---- Result codes --------------------------------------------------------

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
// Our own codes, in a facility of their own.
constexpr HRESULT DSERR_INVALIDCALL = MakeHResult(0x88AD0001u);    // not now, or not in this state
constexpr HRESULT DSERR_BADFORMAT = MakeHResult(0x88AD0002u);      // a sound format we do not play
constexpr HRESULT DSERR_NODRIVER = MakeHResult(0x88AD0003u);       // no output device
constexpr HRESULT DSERR_BUFFERLOST = MakeHResult(0x88AD0004u);     // its DirectSound object is gone
constexpr HRESULT DSERR_NOAGGREGATION = MakeHResult(0x88AD0005u);  // an outer object was given

// ---- Constants -----------------------------------------------------------

constexpr DWORD DSSCL_NORMAL = 1;

constexpr DWORD DSBPLAY_LOOPING = 0x1;

constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_LOOPING = 0x2;

// ---- Buffer description --------------------------------------------------

struct DSBUFFERDESC {
  DWORD dwSize;         // sizeof(DSBUFFERDESC)
  DWORD dwFlags;        // 0: no capability flags are offered
  DWORD dwBufferBytes;  // 4 bytes to 256 MiB, not necessarily whole blocks
  DWORD dwReserved;     // 0
  LPWAVEFORMATEX lpwfxFormat;
};
using LPDSBUFFERDESC = DSBUFFERDESC*;
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

// ---- Interfaces ----------------------------------------------------------

// A secondary buffer: a ring of sound bytes in its own format that the mixer
// plays. Its methods may be called from any thread while the device plays.
// The bytes play in order, on from the start at the end; when the size is
// not a whole number of blocks, the block across the end takes its first
// bytes from the end and the rest from the start. Offsets are in bytes.
struct IDirectSoundBuffer : IUnknown {
  // Hands out `bytes` bytes from `offset` for writing: the first region up to
  // the buffer's end, the rest (if any) from its start as the second region.
  // What is written shows up only at Unlock. One lock at a time.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1, LPVOID* region2,
                       LPDWORD bytes2, DWORD flags) = 0;
  // Takes the pointers that Lock returned and how many bytes of each were
  // written (at most what was locked).
  virtual HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) = 0;
  // Plays from the current position; with DSBPLAY_LOOPING on from the start
  // at the buffer's end until stopped, without it up to the last whole block
  // before the buffer's end.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  // Any offset below the size, rounded down to a whole number of blocks
  // from the start.
  virtual HRESULT SetCurrentPosition(DWORD offset) = 0;
  // The play position (the first byte the device is playing now) and the
  // write position (the first byte the mixer has not yet taken), both below
  // the size; after a wrap they need not be whole blocks from the start.
  // Either pointer may be null.
  virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
  virtual HRESULT GetStatus(LPDWORD status) = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound : IUnknown {
  // Must come before CreateSoundBuffer; only DSSCL_NORMAL is offered.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  // PCM of 8, 16, 24 or 32 bits, or 32-bit IEEE float, as WAVE_FORMAT_PCM,
  // WAVE_FORMAT_IEEE_FLOAT or WAVE_FORMAT_EXTENSIBLE (its sub-format PCM or
  // float, its channel mask naming one speaker a channel, or 0 for the usual
  // layout of the count); 1 to 8 channels, 100 to 192000 Hz. The mixer
  // downmixes more channels than the device has with the usual matrix. The
  // new buffer holds silence.
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                                    LPUNKNOWN outer) = 0;
};
using LPDIRECTSOUND = IDirectSound*;

// Opens the default output device (`device` must be null). Fails with
// DSERR_NODRIVER when the audio driver has no output device.
HRESULT DirectSoundCreate(LPGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer);
