// The sound-and-video player: the video player, and the file's first sound
// stream fed one chunk per timer tick into a looping sound buffer of about
// one second. The picture follows the sound heard: each tick decodes the
// frame whose sound the listener will hear when the picture reaches the
// screen, held back by the sound stream's initial frames.
//
// The writer keeps to the buffer's play cursor, not to its own count of
// ticks, since the timer and the sound device run on clocks of their own
// and part (a stall of the timer thread, a device that starts late, one that
// runs a little fast or slow). The buffer is a ring of slots; slot position
// p, counted from Play, is slot p mod the slot count. At every tick, before
// anything is written:
//  - every slot position that has played to its end since the last tick is
//    made silent, so that the slots ahead of the writer never hold sound of
//    an earlier trip around the ring: should the writer stall, the device
//    plays silence, never sound from a second ago;
//  - the writer's next position lies between the first slot that the mixer
//    has not begun (ahead of the write cursor) and two slots past the one
//    playing (never the one playing, nor a whole ring ahead). Behind that,
//    the chunks whose time has gone are passed over (their pictures decoded,
//    not shown); ahead of it, the tick writes nothing and waits for the
//    device. Where the device keeps time and no tick is late, the writer is
//    always inside that window, and writes one chunk per tick.
#pragma once

#include <atomic>
#include <cstdint>

#include "AviPlayer.h"
#include "dsound.h"
#include "wave.h"

class CAviSoundPlayer : public CAviPlayer {
 public:
  // Opens the video part as CAviPlayer does, then the first sound stream and
  // a sound buffer on pDirectSound. Throws std::runtime_error: the video
  // part's messages, "Soundstream in AVI-File not found" or "InitSound
  // failed for AVI-File"; nothing is left acquired then.
  CAviSoundPlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw, LPDIRECTSOUND pDirectSound,
                  BOOL bLoop);
  ~CAviSoundPlayer() override;

  // Writes the first chunk, starts the frame timer and then the buffer;
  // TRUE when the buffer plays.
  BOOL Start() override;
  // Stops the buffer, then the timer; when it returns, no tick runs and no
  // timer is armed, also one that a restart armed meanwhile.
  BOOL Stop() override;
  // Decodes frame nFrame less the lag; nothing while that is negative.
  int ReadFrame(LONG nFrame) override;
  // One timer period: the chunks of sound that belong to now, then the
  // picture that goes with the sound heard; at the end of the file, a wait
  // until the last chunk has been heard, then the restart.
  int Tick() override;

  PlayerSetup Setup() const override;
  PlayerPhase Phase() const override;

 protected:
  PAVISTREAM m_pSoundStream;
  AVISTREAMINFOA m_SoundInfo;
  LPWAVEFORMATEX m_pWaveFormat;  // at least a whole WAVEFORMATEXTENSIBLE, zero-filled past the stream's
  LPDIRECTSOUNDBUFFER m_pSoundBuffer;
  UINT m_nSoundSlots;  // one per whole frame per second, and at least two
  UINT m_nChunkBytes;  // one slot: the sound of one timer period, whole samples
  DWORD m_nTrackChunks;  // chunks that hold some of the track
  BOOL m_bSoundDecoded;  // the stream is a decoded view of a compressed track
  // Frames by which the picture is held back, from 0 to the frame count;
  // set at construction, before any timer runs.
  LONG m_nFrameLag;

  // The writer, on the timer thread once the timer runs; positions and
  // bytes counted from Play at Start or the restart.
  std::uint64_t m_nWritten;      // slot positions written; the next goes into m_nWritten mod slots
  DWORD m_nNextChunk;            // the chunk that position m_nWritten gets
  std::uint64_t m_nPlayedBytes;  // bytes the buffer had played at the last look
  DWORD m_dwPlayCursor;          // its play cursor then, below the buffer's size
  DWORD m_dwPlayLookedAt;        // timeGetTime then
  std::uint64_t m_nSilencedTo;   // positions below this have played and hold silence
  std::uint64_t m_nLastChunkAt;  // playing out: the position of the last chunk
  DWORD m_dwPlayOutFrom;         // playing out: timeGetTime when it began
  // Chunks that the ticks wrote since m_dwTicksFrom: when the timer was
  // armed, or when the writer last had to wait for the device or pass
  // chunks over.
  DWORD m_nTicks;
  DWORD m_dwTicksFrom;
  std::atomic<PlayerPhase> m_Phase;
  // Set by Stop under m_csTick: a restart after it arms no timer.
  BOOL m_bStopping;
  // The timer that a tick last retired, under m_csTick: the retiring tick
  // runs on after the kill, and Stop waits for it.
  UINT m_nRetiredTimerId;
  // Held for a whole tick and by Stop around the buffer's stop, so that Stop
  // and a restart never run at once.
  CRITICAL_SECTION m_csTick;

 private:
  // Slot positions a tick may write: from `first`, the first the mixer has
  // not begun, to `last`.
  struct SlotRange {
    std::uint64_t first;
    std::uint64_t last;
  };

  BOOL InitSound(LPDIRECTSOUND pDirectSound);
  BOOL ReadSoundFormat();
  BOOL DecodeCompressedSound();
  void ReleaseSound();
  LONG InitialLag() const;
  DWORD BufferBytes() const { return m_nSoundSlots * m_nChunkBytes; }
  UINT SlotAt(std::uint64_t nPosition) const { return UINT(nPosition % m_nSoundSlots); }
  // Fills slot nSlot with chunk nChunk of the sound, silence where the
  // stream has no more; counted in the playback counts.
  HRESULT WriteSoundChunk(UINT nSlot, DWORD nChunk);
  HRESULT SilenceSlot(UINT nSlot);
  // The next chunk into the next position.
  void WriteNextChunk();
  // Rewinds the buffer with chunk 0 in slot 0 and the writer behind it.
  void RewindSound();
  // Reads the buffer's cursors, silences what has played since the last
  // look, and gives the positions to write; false when the cursors are not
  // known.
  bool LookAtTheBuffer(SlotRange& range);
  void FollowThePlayCursor(DWORD dwPlay);
  std::uint64_t PlayingPosition() const { return m_nPlayedBytes / m_nChunkBytes; }
  void SilencePlayedSlots();
  void PassOver(std::uint64_t nPositions);
  // The frame whose time has come after nBytes of the track.
  LONG FrameAtSoundBytes(std::uint64_t nBytes) const;
  bool PassEndsAt(LONG nFrame) const;
  int PlayOn();
  int ShowTheFrameHeard();
  // How long a picture decoded now takes to reach the screen, and the
  // window's pace, in ms; both 0 while the window is not presenting.
  struct ScreenWait {
    DWORD dwUntilShown;
    DWORD dwPace;
  };
  ScreenWait WaitForTheScreen() const;
  LONG FrameToShow(const ScreenWait& wait) const;
  void KeepTicksToTheSound();
  void RestartTheBeatCount();
  void BeginPlayOut();
  int PlayOut();
  void RetireTimer();
  void Restart();
};
