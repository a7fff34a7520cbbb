// The video player: plays the first video stream of an AVI file into
// DirectDraw. The timer thread decodes one frame per period; the UI thread
// copies the latest decoded picture into the player's surface and blits it.
// It also declares the player interface that the sound player overrides.
#pragma once

#include <atomic>
#include <cstdint>

#include "avifile.h"
#include "bitmap.h"
#include "ddraw.h"
#include "PresentationBeat.h"
#include "mmtimer.h"
#include "vcm.h"
#include "wave.h"
#include "win32.h"

// What a player has done since it was made, for the tools that report on a
// file. Counted on the timer thread, read from any. Each frame read counts
// once, by what came of it when its picture was due.
struct PlaybackCounts {
  std::atomic<DWORD> nFramesDecoded{0};     // decompressed into a new picture
  std::atomic<DWORD> nFramesUndrawn{0};     // decompressed, but no picture came of it
  std::atomic<DWORD> nFramesFailed{0};      // could not be read or decompressed
  std::atomic<std::uint64_t> nSoundBytes{0};    // of the track written into the sound buffer
  std::atomic<std::uint64_t> nSilenceBytes{0};  // of silence where the track had none
  std::atomic<DWORD> nSoundChunksPassedOver{0};  // whose time had gone when the writer got to them
  std::atomic<DWORD> nPasses{0};  // times playback began the file again at its end
};

// Where a player's playback stands. Playing out: the last chunk of sound is
// written and plays to its end. Restarting: the end's timer is retired and a
// new one armed, whose first tick has not come yet. Ended: no tick will come
// (Stop, no loop, or no timer).
enum class PlayerPhase { Constructed, Playing, PlayingOut, Restarting, Ended };

// What a player set up for its file, for the tools that report on it.
struct PlayerSetup {
  LONG nFrames = 0;
  UINT nFramesPerSecond = 0;
  UINT nFramePeriod = 0;  // ms
  RECT rcFrame{};
  AVISTREAMINFOA videoInfo{};
  BITMAPV4HEADER outFormat{};  // the decoder's output
  HIC hDecompressor = NULL;
  // The sound player's; 0 for the video player.
  BOOL bSound = FALSE;
  UINT nChunkBytes = 0;
  UINT nSoundSlots = 0;
  LONG nFrameLag = 0;  // set at construction
  WAVEFORMATEX soundFormat{};  // what the sound buffer plays
  BOOL bSoundDecoded = FALSE;  // from a decoded view of a compressed track
};

class CAviPlayer {
 public:
  // Opens the file's first video stream and sets up its decoding into the
  // display's pixel format. Throws std::runtime_error: "AVI-File not found"
  // or "AVI Init failed"; nothing is left acquired then.
  CAviPlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw, BOOL bLoop);
  // Call Stop first: a running tick uses what this gives back.
  virtual ~CAviPlayer();

  CAviPlayer(const CAviPlayer&) = delete;
  CAviPlayer& operator=(const CAviPlayer&) = delete;

  // Arms the frame timer and decodes frame 0 at once; TRUE when the timer runs.
  virtual BOOL Start();
  // Ends playback; when it returns, no tick runs and none will come.
  virtual BOOL Stop();
  // Reads and decodes frame nFrame while playing, so that the picture that
  // comes out is frame nFrame's; always 0. A decompressor that holds
  // pictures back gets the frames as far ahead as it holds them, and past
  // the end of the stream it is drained of them.
  virtual int ReadFrame(LONG nFrame);
  // One timer period: the next frame. -1 when not playing, else 0.
  virtual int Tick();

  // The latest picture, stretched into pRect of pTarget.
  void BltTo(LPRECT pRect, LPDIRECTDRAWSURFACE pTarget);
  // The latest picture, unscaled, with its top-left corner at (x, y) of pTarget.
  void BltFastTo(DWORD x, DWORD y, LPDIRECTDRAWSURFACE pTarget);

  const PlaybackCounts& Counts() const { return m_Counts; }
  // A read-only view for tools; neither takes a lock the ticks hold.
  virtual PlayerSetup Setup() const;
  virtual PlayerPhase Phase() const;

 protected:
  // The frame timer's callback; dwUser is the player.
  static void CALLBACK TimerProc(UINT uTimerId, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                                 DWORD_PTR dw2);
  // A periodic frame timer for this player, or 0 when none can be armed.
  UINT ArmFrameTimer();

  // Written by Start and Stop on the UI thread, read by every tick.
  std::atomic<BOOL> m_bPlaying;
  std::atomic<BOOL> m_bStarted;  // Start was called
  LONG m_nFrame;   // the frame most recently requested by a tick
  LONG m_nFrames;  // the stream's length in frames
  BOOL m_bLoop;    // the frame counter wraps to 0 at the end of the stream
  UINT m_nFramesPerSecond;
  // 0 when no timer runs. Atomic because the sound player re-arms it from a tick.
  std::atomic<UINT> m_nTimerId;
  UINT m_nFramePeriod;  // milliseconds
  RECT m_rcFrame;       // the source rectangle of every blit
  CRITICAL_SECTION m_csFrame;  // guards m_pDecoded and m_bNewPicture
  LPDIRECTDRAWSURFACE m_pSurface;
  PAVISTREAM m_pVideoStream;
  AVISTREAMINFOA m_VideoInfo;
  LPBYTE m_pCompressed;  // m_nCompressedSize bytes
  LPBYTE m_pDecoded;     // the output format's biSizeImage bytes, bottom-up rows
  HIC m_hDecompressor;
  UINT m_nCompressedSize;
  LONG m_nRowBytes;  // bytes of pixels in one decoded row
  LPBITMAPINFOHEADER m_pInFormat;  // the stream's format as read, at the frame being decoded
  LONG m_cbInFormat;               // its size
  LPBITMAPV4HEADER m_pOutFormat;   // the decoder's output: the display's pixel format
  DWORD m_dwBltFlags;      // or-ed into every Blt
  DWORD m_dwBltFastFlags;  // or-ed into every BltFast
  // Keeps the stream read and decode of frame 0 in Start apart from the
  // first tick's, which may come while frame 0 is still being decoded.
  CRITICAL_SECTION m_csRead;
  // A picture was decoded into m_pDecoded since UploadFrame last copied one
  // into the surface, which keeps the last one until then.
  BOOL m_bNewPicture;
  PlaybackCounts m_Counts;
  // When the window's passes copy the picture out (BltTo, BltFastTo).
  CPresentationBeat m_Presentations;

 private:
  // The most pictures a decompressor is taken to hold back: as many as an
  // H.264 stream may reorder.
  static constexpr LONG kMostHeldBack = 16;

  // Under m_csRead. The next frame the decompressor gets in this pass; from
  // m_nFrames on, it is drained instead.
  std::int64_t m_nNextFeed;
  // The pictures the decompressor holds back. Until its first picture
  // comes, each frame of some bytes that gives none is one more.
  LONG m_nHeldBack;
  BOOL m_bHeldBackKnown;

  BOOL Init(LPDIRECTDRAW pDirectDraw);
  void Release();
  // Under m_csRead: the next frame into the decompressor, or past the end a
  // drain; what came of it.
  LRESULT FeedNextFrame();
  // Under m_csRead: the frame read into m_pCompressed, its format with it;
  // its size, 0 when it did not read.
  LONG ReadCompressed(LONG nFrame, HRESULT& hrRead);
  LRESULT Decompress(DWORD dwFlags);
  void LearnHeldBack(LRESULT nResult, LONG cbFrame);
  // Under m_csRead: feeding starts again at nFrame, a frame fed before.
  void FeedAgainFrom(LONG nFrame);
  HRESULT UploadFrame();
  // Under m_csFrame: the decoded picture into the locked surface, flipped.
  void CopyDecodedPicture(LPBYTE pSurface, LONG nPitch) const;
  void CountDecode(LRESULT nResult);
};
