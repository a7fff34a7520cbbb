// The sound-and-video player: the video player, and the file's first sound
// stream fed one chunk per timer tick into a looping sound buffer of about
// one second. The picture follows the sound written: each tick decodes the
// frame that shows at the end of the sound written so far, held back by the
// sound stream's initial frames.
#pragma once

#include <atomic>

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
  // One timer period: the next chunk of sound, then the picture that goes
  // with the sound written so far; at the end of the file, silence until
  // the last chunk has played, then the restart.
  int Tick() override;

 protected:
  PAVISTREAM m_pSoundStream;
  AVISTREAMINFOA m_SoundInfo;
  LPWAVEFORMATEX m_pWaveFormat;  // at least a whole WAVEFORMATEX, zero-filled past the stream's
  LPDIRECTSOUNDBUFFER m_pSoundBuffer;
  UINT m_nSoundSlot;   // the slot the next chunk goes into, below m_nFramesPerSecond
  UINT m_nChunkBytes;  // one slot: the sound of one timer period, whole samples
  // Frames by which the picture is held back. Set by Start once the timer
  // runs, read by the ticks.
  std::atomic<LONG> m_nFrameLag;
  // Ticks since Start or the restart; tick t writes chunk t - 1.
  DWORD m_nTicks;
  // timeGetTime when the timer was armed at Start or the restart.
  DWORD m_dwTicksFrom;
  // Set by Stop under m_csTick: a restart after it arms no timer.
  BOOL m_bStopping;
  // The timer that the last restart killed, under m_csTick: the restart's
  // tick runs on after the kill, and Stop waits for it.
  UINT m_nRetiredTimerId;
  // After the last chunk: the slots of silence written after it, from byte
  // m_dwSilentFrom of the buffer on.
  UINT m_nSilentSlots;
  DWORD m_dwSilentFrom;
  // Held for a whole tick and by Stop around the buffer's stop, so that Stop
  // and a restart never run at once.
  CRITICAL_SECTION m_csTick;

 private:
  BOOL InitSound(LPDIRECTSOUND pDirectSound);
  void ReleaseSound();
  // Fills slot m_nSoundSlot with chunk nChunk of the sound, silence where
  // the stream has no more, and moves on to the next slot.
  HRESULT WriteSoundChunk(DWORD nChunk);
  // The frame that shows when the sound of nTicks chunks has been written.
  LONG FrameAfterTicks(DWORD nTicks) const;
  void KeepTicksToTheSound();
  int PlayOut();
  void FollowWithSilence();
  void Restart();
};
