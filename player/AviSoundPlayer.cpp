#include "AviSoundPlayer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "afxmt.h"

namespace {

constexpr DWORD kStopGrace = 30;      // ms that Stop lets the buffer play on
// The chunk of no sound: past the end of any track, so its slot plays silence.
constexpr DWORD kSilentChunk = std::numeric_limits<DWORD>::max();
// How long the end of a file waits at most for its last chunk to play, in ms.
constexpr UINT kPlayOutLimit = 200;
// The PCM format without cbSize, as many files store it: the least that a
// sound buffer needs.
constexpr LONG kPcmFormatBytes = 16;

BYTE SilenceOf(const WAVEFORMATEX& wfx) { return wfx.wBitsPerSample == 8 ? 0x80 : 0x00; }

}  // namespace

CAviSoundPlayer::CAviSoundPlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw,
                                 LPDIRECTSOUND pDirectSound, BOOL bLoop)
    : CAviPlayer(pszPath, pDirectDraw, bLoop),
      m_pSoundStream(NULL),
      m_SoundInfo{},
      m_pWaveFormat(NULL),
      m_pSoundBuffer(NULL),
      m_nSoundSlot(0),
      m_nChunkBytes(0),
      m_nFrameLag(0),
      m_nTicks(0),
      m_dwTicksFrom(0),
      m_bStopping(FALSE),
      m_nRetiredTimerId(0),
      m_nSilentSlots(0),
      m_dwSilentFrom(0),
      m_csTick{} {
  // A failure below unwinds through the video part's destructor, which
  // releases the AVI library reference once.
  if (AVIStreamOpenFromFileA(&m_pSoundStream, pszPath, streamtypeAUDIO, 0, OF_READ, NULL) != 0) {
    m_pSoundStream = NULL;
    throw std::runtime_error("Soundstream in AVI-File not found");
  }
  m_nFrameLag = 0;
  if (!InitSound(pDirectSound)) throw std::runtime_error("InitSound failed for AVI-File");
  InitializeCriticalSection(&m_csTick);
}

CAviSoundPlayer::~CAviSoundPlayer() {
  DeleteCriticalSection(&m_csTick);
  ReleaseSound();
}

BOOL CAviSoundPlayer::InitSound(LPDIRECTSOUND pDirectSound) {
  LONG cbFormat = 0;
  if (AVIStreamReadFormat(m_pSoundStream, 0, NULL, &cbFormat) != AVIERR_OK ||
      cbFormat < kPcmFormatBytes) {
    ReleaseSound();
    return FALSE;
  }
  // Zero-filled up to a whole WAVEFORMATEX, so that a 16-byte format reads
  // as one with no extra bytes.
  m_pWaveFormat = static_cast<LPWAVEFORMATEX>(
      std::calloc(std::max<std::size_t>(std::size_t(cbFormat), sizeof(WAVEFORMATEX)), 1));
  if (m_pWaveFormat == NULL ||
      AVIStreamReadFormat(m_pSoundStream, 0, m_pWaveFormat, &cbFormat) != AVIERR_OK) {
    ReleaseSound();
    return FALSE;
  }
  AVIStreamInfoA(m_pSoundStream, &m_SoundInfo, sizeof m_SoundInfo);

  // One slot holds the sound of one timer period, rounded up to whole
  // samples, so that the writer stays ahead of the play position; the
  // buffer holds one slot per whole frame per second.
  const std::uint64_t nBlock = m_pWaveFormat->nBlockAlign;
  const std::uint64_t nPeriodBytes =
      std::uint64_t(m_pWaveFormat->nAvgBytesPerSec) * m_nFramePeriod;
  const std::uint64_t nSlots = m_nFramesPerSecond;
  if (nBlock == 0 || nSlots == 0) {
    ReleaseSound();
    return FALSE;
  }
  const std::uint64_t nChunk = nBlock * ((nPeriodBytes + 1000 * nBlock - 1) / (1000 * nBlock));
  const std::uint64_t nBufferBytes = nChunk * nSlots;
  if (nChunk == 0 || nBufferBytes > std::numeric_limits<DWORD>::max()) {
    ReleaseSound();
    return FALSE;
  }
  m_nChunkBytes = UINT(nChunk);

  DSBUFFERDESC dsbd;
  std::memset(&dsbd, 0, sizeof dsbd);
  dsbd.dwSize = sizeof dsbd;
  dsbd.dwFlags = 0;
  dsbd.dwBufferBytes = DWORD(nBufferBytes);
  dsbd.dwReserved = 0;
  dsbd.lpwfxFormat = m_pWaveFormat;
  m_pSoundBuffer = NULL;
  if (pDirectSound->CreateSoundBuffer(&dsbd, &m_pSoundBuffer, NULL) != DS_OK) {
    m_pSoundBuffer = NULL;
    ReleaseSound();
    return FALSE;
  }
  m_nSoundSlot = 0;
  return TRUE;
}

void CAviSoundPlayer::ReleaseSound() {
  if (m_pWaveFormat != NULL) {
    std::free(m_pWaveFormat);
    m_pWaveFormat = NULL;
  }
  if (m_pSoundBuffer != NULL) {
    m_pSoundBuffer->Release();
    m_pSoundBuffer = NULL;
  }
  if (m_pSoundStream != NULL) {
    AVIStreamRelease(m_pSoundStream);
    m_pSoundStream = NULL;
  }
}

HRESULT CAviSoundPlayer::WriteSoundChunk(DWORD nChunk) {
  LPVOID pRegion1 = NULL;
  LPVOID pRegion2 = NULL;
  DWORD cbRegion1 = 0;
  DWORD cbRegion2 = 0;
  const HRESULT hrLock = m_pSoundBuffer->Lock(m_nSoundSlot * m_nChunkBytes, m_nChunkBytes,
                                              &pRegion1, &cbRegion1, &pRegion2, &cbRegion2, 0);
  if (hrLock != DS_OK) return hrLock;

  // Chunk k is bytes k * B to (k + 1) * B - 1 of the sound: whole samples.
  const std::uint64_t nSamples = m_nChunkBytes / m_pWaveFormat->nBlockAlign;
  const std::uint64_t nStart = std::uint64_t(nChunk) * nSamples;
  LONG cbRead = 0;
  if (nStart <= std::uint64_t(std::numeric_limits<LONG>::max()) &&
      AVIStreamRead(m_pSoundStream, LONG(nStart), LONG(nSamples), pRegion1, LONG(cbRegion1),
                    &cbRead, NULL) != AVIERR_OK)
    cbRead = 0;
  // Past the end of the track, or after a failed read, the slot plays silence
  // rather than what it held a second ago.
  const DWORD cbFilled = std::min(DWORD(std::max<LONG>(cbRead, 0)), cbRegion1);
  std::memset(static_cast<LPBYTE>(pRegion1) + cbFilled, SilenceOf(*m_pWaveFormat),
              cbRegion1 - cbFilled);
  m_Counts.nSoundBytes += cbFilled;
  m_Counts.nSilenceBytes += cbRegion1 - cbFilled;

  const HRESULT hrUnlock = m_pSoundBuffer->Unlock(pRegion1, cbRegion1, pRegion2, cbRegion2);
  m_nSoundSlot = (m_nSoundSlot + 1) % m_nFramesPerSecond;
  return hrUnlock;
}

BOOL CAviSoundPlayer::Start() {
  m_nTicks = 0;
  WriteSoundChunk(0);
  m_dwTicksFrom = timeGetTime();
  if (!CAviPlayer::Start()) return FALSE;
  m_nFrameLag = m_SoundInfo.dwScale != 0 ? LONG(m_SoundInfo.dwInitialFrames / m_SoundInfo.dwScale)
                                         : 0;
  return m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING) == DS_OK;
}

BOOL CAviSoundPlayer::Stop() {
  Sleep(kStopGrace);
  UINT nRetiredTimerId = 0;
  {
    CSingleLock lock(&m_csTick);
    m_bStopping = TRUE;
    m_pSoundBuffer->Stop();
    nRetiredTimerId = m_nRetiredTimerId;
  }
  // No restart can arm a timer now, so the one this kills is the last; the
  // kill of the retired one returns once a tick of it that still runs ends.
  CAviPlayer::Stop();
  if (nRetiredTimerId != 0) timeKillEvent(nRetiredTimerId);
  return TRUE;
}

int CAviSoundPlayer::ReadFrame(LONG nFrame) {
  const LONG nShown = LONG(std::int64_t(nFrame) - m_nFrameLag);
  if (nShown < 0) return 0;
  return CAviPlayer::ReadFrame(nShown);
}

LONG CAviSoundPlayer::FrameAfterTicks(DWORD nTicks) const {
  // t * B bytes of sound last t * B / R seconds, in which dwRate / dwScale
  // frames a second have begun; wide, since the product of four 32-bit
  // values does not fit 64 bits.
  using Wide = unsigned __int128;
  const Wide nNumerator = Wide(nTicks) * m_nChunkBytes * m_VideoInfo.dwRate;
  const Wide nDenominator = Wide(m_pWaveFormat->nAvgBytesPerSec) * m_VideoInfo.dwScale;
  const Wide nFrame = nDenominator != 0 ? nNumerator / nDenominator : Wide(m_nFrames);
  return LONG(std::min<Wide>(nFrame, Wide(std::numeric_limits<LONG>::max())));
}

int CAviSoundPlayer::Tick() {
  if (!m_bPlaying) return -1;
  CSingleLock lock(&m_csTick);
  if (m_nFrame == m_nFrames) return PlayOut();
  WriteSoundChunk(m_nTicks);
  ++m_nTicks;
  KeepTicksToTheSound();
  const LONG nNext = FrameAfterTicks(m_nTicks);
  if (nNext >= m_nFrames) {
    m_nFrame = m_nFrames;
    m_nSilentSlots = 0;
    m_dwSilentFrom = m_nSoundSlot * m_nChunkBytes;
    FollowWithSilence();
    return 0;
  }
  if (nNext == m_nFrame) return 0;
  // A decoder needs every frame in order: those passed over are decoded,
  // only not shown.
  for (LONG nSkipped = m_nFrame + 1; nSkipped < nNext; ++nSkipped) ReadFrame(nSkipped);
  m_nFrame = nNext;
  return ReadFrame(m_nFrame);
}

// A slot holds whole samples, so it may play a little longer than the timer
// period (33.016 ms against 33 at 29.97 frames a second and 44.1 kHz): the
// writer would gain on the buffer by half a millisecond a second, and the
// sound fall behind its pictures as much. Once the sound written is a
// millisecond ahead of the time since the timer was armed, the timer's beat
// moves on by a millisecond.
void CAviSoundPlayer::KeepTicksToTheSound() {
  if (m_bStopping) return;
  const std::uint64_t nWrittenMs =
      std::uint64_t(m_nTicks) * m_nChunkBytes * 1000 / m_pWaveFormat->nAvgBytesPerSec;
  if (nWrittenMs < std::uint64_t(timeGetTime() - m_dwTicksFrom) + 1) return;
  Sleep(1);
  // Without a new timer the old one beats on as before.
  const UINT nTimerId = ArmFrameTimer();
  if (nTimerId == 0) return;
  m_nRetiredTimerId = m_nTimerId;
  timeKillEvent(m_nRetiredTimerId);
  m_nTimerId = nTimerId;
}

// The buffer plays a slot a little after the tick that wrote it. Once the
// last chunk is written, the ticks write silence after it, rather than let
// the buffer play what its slots held a second ago, until the play cursor
// has reached that silence: then the last chunk has played to its end.
int CAviSoundPlayer::PlayOut() {
  DWORD dwPlay = 0;
  const BOOL bKnown = m_pSoundBuffer->GetCurrentPosition(&dwPlay, NULL) == DS_OK;
  const DWORD dwBufferBytes = m_nFramesPerSecond * m_nChunkBytes;
  const DWORD dwIntoSilence = (dwPlay + dwBufferBytes - m_dwSilentFrom) % dwBufferBytes;
  if (!bKnown || m_nSilentSlots == 0 || dwIntoSilence < m_nSilentSlots * m_nChunkBytes ||
      m_nSilentSlots * m_nFramePeriod >= kPlayOutLimit) {
    Restart();
    return ReadFrame(m_nFrame);
  }
  FollowWithSilence();
  return 0;
}

// A slot of silence after those written; none where it would take the
// place of the last chunk.
void CAviSoundPlayer::FollowWithSilence() {
  if (m_nSilentSlots + 1 >= m_nFramesPerSecond) return;
  WriteSoundChunk(kSilentChunk);
  ++m_nSilentSlots;
}

// At the end of the file, once the last chunk has played: the timer stops,
// then sound and picture start again from the beginning when looping.
void CAviSoundPlayer::Restart() {
  m_nRetiredTimerId = m_nTimerId;
  timeKillEvent(m_nRetiredTimerId);
  m_pSoundBuffer->Stop();
  if (!m_bLoop || m_bStopping) return;
  m_dwTicksFrom = timeGetTime();
  m_nTimerId = ArmFrameTimer();
  m_nFrame = 0;
  m_nSoundSlot = 0;
  m_nTicks = 0;
  m_pSoundBuffer->SetCurrentPosition(0);
  WriteSoundChunk(0);
  m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING);
}
