#include "AviSoundPlayer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "afxmt.h"
#include "msacm.h"

namespace {

constexpr DWORD kStopGrace = 30;      // ms that Stop lets the buffer play on
// The chunk of no sound: past the end of any track, so its slot plays silence.
constexpr DWORD kSilentChunk = std::numeric_limits<DWORD>::max();
// How far past the slot playing the writer goes: far enough that a slot is
// written before the mixer reaches it, near enough that it never laps it.
constexpr std::uint64_t kSlotsAhead = 2;
// The fewest slots in the ring: with one, every tick would write the slot
// that plays.
constexpr UINT kFewestSlots = 2;
// How long the end of a file waits at most, beyond the slots still ahead of
// the play cursor, for its last chunk to play, in ms.
constexpr UINT kPlayOutLimit = 200;
// The PCM format without cbSize, as many files store it: the least that a
// sound buffer needs.
constexpr LONG kPcmFormatBytes = 16;

BYTE SilenceOf(const WAVEFORMATEX& wfx) { return wfx.wBitsPerSample == 8 ? 0x80 : 0x00; }

// PCM and float samples, plain or extensible, go to the sound buffer as
// they are; anything else is compressed.
bool PlaysAsItIs(const WAVEFORMATEX& wfx) {
  if (wfx.wFormatTag == WAVE_FORMAT_PCM || wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  if (wfx.wFormatTag != WAVE_FORMAT_EXTENSIBLE || wfx.cbSize < 22) return false;
  const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wfx);
  return extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM ||
         extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

}  // namespace

CAviSoundPlayer::CAviSoundPlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw,
                                 LPDIRECTSOUND pDirectSound, BOOL bLoop)
    : CAviPlayer(pszPath, pDirectDraw, bLoop),
      m_pSoundStream(NULL),
      m_SoundInfo{},
      m_pWaveFormat(NULL),
      m_pSoundBuffer(NULL),
      m_nSoundSlots(0),
      m_nChunkBytes(0),
      m_nTrackChunks(0),
      m_bSoundDecoded(FALSE),
      m_nFrameLag(0),
      m_nWritten(0),
      m_nNextChunk(0),
      m_nPlayedBytes(0),
      m_dwPlayCursor(0),
      m_dwPlayLookedAt(0),
      m_nSilencedTo(0),
      m_nLastChunkAt(0),
      m_dwPlayOutFrom(0),
      m_nTicks(0),
      m_dwTicksFrom(0),
      m_Phase(PlayerPhase::Constructed),
      m_bStopping(FALSE),
      m_nRetiredTimerId(0),
      m_csTick{} {
  // A failure below unwinds through the video part's destructor, which
  // releases the AVI library reference once.
  if (AVIStreamOpenFromFileA(&m_pSoundStream, pszPath, streamtypeAUDIO, 0, OF_READ, NULL) != 0) {
    m_pSoundStream = NULL;
    throw std::runtime_error("Soundstream in AVI-File not found");
  }
  if (!InitSound(pDirectSound)) throw std::runtime_error("InitSound failed for AVI-File");
  m_nFrameLag = InitialLag();
  InitializeCriticalSection(&m_csTick);
}

CAviSoundPlayer::~CAviSoundPlayer() {
  DeleteCriticalSection(&m_csTick);
  ReleaseSound();
}

BOOL CAviSoundPlayer::InitSound(LPDIRECTSOUND pDirectSound) {
  if (!DecodeCompressedSound() || !ReadSoundFormat()) {
    ReleaseSound();
    return FALSE;
  }
  AVIStreamInfoA(m_pSoundStream, &m_SoundInfo, sizeof m_SoundInfo);

  // One slot holds the sound of one timer period, rounded up to whole
  // samples, so that the writer stays ahead of the play position; the
  // buffer holds one slot per whole frame per second, and never fewer than
  // two.
  const std::uint64_t nBlock = m_pWaveFormat->nBlockAlign;
  const std::uint64_t nPeriodBytes =
      std::uint64_t(m_pWaveFormat->nAvgBytesPerSec) * m_nFramePeriod;
  const std::uint64_t nSlots = std::max(m_nFramesPerSecond, kFewestSlots);
  if (nBlock == 0 || m_nFramesPerSecond == 0) {
    ReleaseSound();
    return FALSE;
  }
  const std::uint64_t nChunk = nBlock * ((nPeriodBytes + 1000 * nBlock - 1) / (1000 * nBlock));
  const std::uint64_t nBufferBytes = nChunk * nSlots;
  if (nChunk == 0 || nBufferBytes > std::numeric_limits<DWORD>::max()) {
    ReleaseSound();
    return FALSE;
  }
  m_nSoundSlots = UINT(nSlots);
  m_nChunkBytes = UINT(nChunk);
  const std::uint64_t nChunkSamples = nChunk / nBlock;
  const std::uint64_t nTrackSamples = std::uint64_t(std::max<LONG>(AVIStreamLength(m_pSoundStream), 0));
  m_nTrackChunks = DWORD((nTrackSamples + nChunkSamples - 1) / nChunkSamples);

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
  return TRUE;
}

// Into m_pWaveFormat, zero-filled up to a whole WAVEFORMATEXTENSIBLE, so
// that a 16-byte format reads as one with no extra bytes, and a short one
// that claims to be extensible as one of no known sample type.
BOOL CAviSoundPlayer::ReadSoundFormat() {
  std::free(m_pWaveFormat);
  m_pWaveFormat = NULL;
  LONG cbFormat = 0;
  if (AVIStreamReadFormat(m_pSoundStream, 0, NULL, &cbFormat) != AVIERR_OK ||
      cbFormat < kPcmFormatBytes)
    return FALSE;
  m_pWaveFormat = static_cast<LPWAVEFORMATEX>(
      std::calloc(std::max<std::size_t>(std::size_t(cbFormat), sizeof(WAVEFORMATEXTENSIBLE)), 1));
  return m_pWaveFormat != NULL &&
         AVIStreamReadFormat(m_pSoundStream, 0, m_pWaveFormat, &cbFormat) == AVIERR_OK;
}

// A track that the sound buffer does not take as it is plays through a
// decoded view of it, in the PCM that its converter suggests.
BOOL CAviSoundPlayer::DecodeCompressedSound() {
  if (!ReadSoundFormat()) return FALSE;
  if (PlaysAsItIs(*m_pWaveFormat)) return TRUE;
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(NULL, m_pWaveFormat, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG) !=
      MMSYSERR_NOERROR)
    return FALSE;
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeAUDIO;
  options.lpFormat = &pcm;
  options.cbFormat = sizeof pcm;
  PAVISTREAM pDecoded = NULL;
  if (AVIMakeCompressedStream(&pDecoded, m_pSoundStream, &options, NULL) != AVIERR_OK) return FALSE;
  AVIStreamRelease(m_pSoundStream);
  m_pSoundStream = pDecoded;
  m_bSoundDecoded = TRUE;
  return TRUE;
}

// dwInitialFrames counts the sound stream's own samples; a lag beyond the
// whole picture would only ever show frame 0.
LONG CAviSoundPlayer::InitialLag() const {
  if (m_SoundInfo.dwScale == 0) return 0;
  const std::uint64_t nLag = m_SoundInfo.dwInitialFrames / m_SoundInfo.dwScale;
  return LONG(std::min<std::uint64_t>(nLag, std::uint64_t(std::max<LONG>(m_nFrames, 0))));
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


HRESULT CAviSoundPlayer::WriteSoundChunk(UINT nSlot, DWORD nChunk) {
  LPVOID pRegion1 = NULL;
  LPVOID pRegion2 = NULL;
  DWORD cbRegion1 = 0;
  DWORD cbRegion2 = 0;
  const HRESULT hrLock = m_pSoundBuffer->Lock(nSlot * m_nChunkBytes, m_nChunkBytes, &pRegion1,
                                              &cbRegion1, &pRegion2, &cbRegion2, 0);
  if (hrLock != DS_OK) return hrLock;

  // Chunk k is bytes k * B to (k + 1) * B - 1 of the sound: whole samples.
  const std::uint64_t nSamples = m_nChunkBytes / m_pWaveFormat->nBlockAlign;
  const std::uint64_t nStart = std::uint64_t(nChunk) * nSamples;
  LONG cbRead = 0;
  if (nChunk != kSilentChunk && nStart <= std::uint64_t(std::numeric_limits<LONG>::max()) &&
      AVIStreamRead(m_pSoundStream, LONG(nStart), LONG(nSamples), pRegion1, LONG(cbRegion1),
                    &cbRead, NULL) != AVIERR_OK)
    cbRead = 0;
  // Past the end of the track, or after a failed read, the slot plays silence
  // rather than what it held a second ago.
  const DWORD cbFilled = std::min(DWORD(std::max<LONG>(cbRead, 0)), cbRegion1);
  std::memset(static_cast<LPBYTE>(pRegion1) + cbFilled, SilenceOf(*m_pWaveFormat),
              cbRegion1 - cbFilled);
  if (nChunk != kSilentChunk) {
    m_Counts.nSoundBytes += cbFilled;
    m_Counts.nSilenceBytes += cbRegion1 - cbFilled;
  }
  return m_pSoundBuffer->Unlock(pRegion1, cbRegion1, pRegion2, cbRegion2);
}

HRESULT CAviSoundPlayer::SilenceSlot(UINT nSlot) { return WriteSoundChunk(nSlot, kSilentChunk); }

void CAviSoundPlayer::WriteNextChunk() {
  WriteSoundChunk(SlotAt(m_nWritten), m_nNextChunk);
  ++m_nWritten;
  ++m_nNextChunk;
  ++m_nTicks;
}

// Start and the restart write chunk 0 into slot 0; tick t then writes chunk
// t into slot t, so that each chunk is heard once, and position p of the
// ring holds chunk p.
void CAviSoundPlayer::RewindSound() {
  m_pSoundBuffer->SetCurrentPosition(0);
  WriteSoundChunk(0, 0);
  m_nWritten = 1;
  m_nNextChunk = 1;
  m_nPlayedBytes = 0;
  m_dwPlayCursor = 0;
  m_dwPlayLookedAt = timeGetTime();
  m_nSilencedTo = 0;
}

BOOL CAviSoundPlayer::Start() {
  RewindSound();
  RestartTheBeatCount();
  m_Phase = PlayerPhase::Playing;
  if (!CAviPlayer::Start()) {
    m_Phase = PlayerPhase::Ended;
    return FALSE;
  }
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
  m_Phase = PlayerPhase::Ended;
  return TRUE;
}

int CAviSoundPlayer::ReadFrame(LONG nFrame) {
  const LONG nShown = LONG(std::int64_t(nFrame) - m_nFrameLag);
  if (nShown < 0) return 0;
  return CAviPlayer::ReadFrame(nShown);
}

PlayerSetup CAviSoundPlayer::Setup() const {
  PlayerSetup setup = CAviPlayer::Setup();
  setup.bSound = TRUE;
  setup.nChunkBytes = m_nChunkBytes;
  setup.nSoundSlots = m_nSoundSlots;
  setup.nFrameLag = m_nFrameLag;
  setup.soundFormat = *m_pWaveFormat;
  setup.bSoundDecoded = m_bSoundDecoded;
  return setup;
}

PlayerPhase CAviSoundPlayer::Phase() const { return m_Phase; }

LONG CAviSoundPlayer::FrameAtSoundBytes(std::uint64_t nBytes) const {
  // n bytes of sound last n / R seconds, in which dwRate / dwScale frames a
  // second have begun; wide, since the product does not fit 64 bits.
  using Wide = unsigned __int128;
  const Wide nNumerator = Wide(nBytes) * m_VideoInfo.dwRate;
  const Wide nDenominator = Wide(m_pWaveFormat->nAvgBytesPerSec) * m_VideoInfo.dwScale;
  const Wide nFrame = nDenominator != 0 ? nNumerator / nDenominator : Wide(m_nFrames);
  return LONG(std::min<Wide>(nFrame, Wide(std::numeric_limits<LONG>::max())));
}

// A file's pass lasts its pictures; one of no pictures lasts its sound.
bool CAviSoundPlayer::PassEndsAt(LONG nFrame) const {
  if (m_nFrames > 0) return nFrame >= m_nFrames;
  return m_nNextChunk >= m_nTrackChunks;
}

int CAviSoundPlayer::Tick() {
  if (!m_bPlaying) return -1;
  CSingleLock lock(&m_csTick);
  PlayerPhase expected = PlayerPhase::Restarting;
  m_Phase.compare_exchange_strong(expected, PlayerPhase::Playing);
  switch (m_Phase.load()) {
    case PlayerPhase::Playing:
      return PlayOn();
    case PlayerPhase::PlayingOut:
      return PlayOut();
    default:
      return 0;
  }
}

bool CAviSoundPlayer::LookAtTheBuffer(SlotRange& range) {
  DWORD dwPlay = 0;
  DWORD dwWrite = 0;
  if (m_pSoundBuffer->GetCurrentPosition(&dwPlay, &dwWrite) != DS_OK) return false;
  FollowThePlayCursor(dwPlay);
  SilencePlayedSlots();
  const std::uint64_t nPlaying = PlayingPosition();
  const DWORD dwRing = BufferBytes();
  const std::uint64_t nMixed = m_nPlayedBytes + (dwWrite + dwRing - dwPlay) % dwRing;
  range.first = (nMixed + m_nChunkBytes - 1) / m_nChunkBytes;
  range.last = std::min(std::max(nPlaying + kSlotsAhead, range.first + 1),
                        nPlaying + m_nSoundSlots - 1);
  return true;
}

// The cursor tells where in the ring the buffer plays; the clock tells how
// many times it went around since the last look, which a stall of the timer
// thread may make more than once. A device that stalled as long (the whole
// process held) goes uncounted only when the stall was over half a ring.
void CAviSoundPlayer::FollowThePlayCursor(DWORD dwPlay) {
  const DWORD dwNow = timeGetTime();
  const std::uint64_t nRing = BufferBytes();
  const std::uint64_t nMoved = (dwPlay + nRing - m_dwPlayCursor) % nRing;
  const std::uint64_t nElapsed =
      std::uint64_t(dwNow - m_dwPlayLookedAt) * m_pWaveFormat->nAvgBytesPerSec / 1000;
  const std::uint64_t nLaps = nElapsed > nMoved ? (nElapsed - nMoved + nRing / 2) / nRing : 0;
  m_nPlayedBytes += nMoved + nLaps * nRing;
  m_dwPlayCursor = dwPlay;
  m_dwPlayLookedAt = dwNow;
}

// The positions that have played to their end hold silence from now on; at
// most a ring of them, since the slots repeat after that.
void CAviSoundPlayer::SilencePlayedSlots() {
  const std::uint64_t nPlaying = PlayingPosition();
  const std::uint64_t nFrom =
      std::max(m_nSilencedTo, nPlaying > m_nSoundSlots ? nPlaying - m_nSoundSlots : 0);
  for (std::uint64_t nPosition = nFrom; nPosition < nPlaying; ++nPosition)
    SilenceSlot(SlotAt(nPosition));
  m_nSilencedTo = std::max(m_nSilencedTo, nPlaying);
}

void CAviSoundPlayer::PassOver(std::uint64_t nPositions) {
  m_nWritten += nPositions;
  m_nNextChunk += DWORD(nPositions);
  m_Counts.nSoundChunksPassedOver += DWORD(nPositions);
}

int CAviSoundPlayer::PlayOn() {
  SlotRange range{m_nWritten, m_nWritten};
  const bool bKnown = LookAtTheBuffer(range);
  if (!bKnown) {
    // Without a cursor, the sound written stands for the sound heard.
    m_nPlayedBytes = std::max(m_nPlayedBytes, (m_nWritten - 1) * m_nChunkBytes);
  } else if (m_nWritten > range.last) {
    // The device has not started yet, or plays slowly: writing on would lap it.
    RestartTheBeatCount();
    return ShowTheFrameHeard();
  }
  if (m_nWritten < range.first) {
    // After a stall: the chunks that belong to now, and the one after them,
    // so that the next tick finds the writer ahead again.
    PassOver(range.first - m_nWritten);
    while (m_nWritten <= std::min(range.last, range.first + 1)) WriteNextChunk();
    RestartTheBeatCount();
  } else {
    WriteNextChunk();
    KeepTicksToTheSound();
  }
  if (PassEndsAt(FrameAtSoundBytes(std::uint64_t(m_nNextChunk) * m_nChunkBytes))) BeginPlayOut();
  return ShowTheFrameHeard();
}

// The frame whose sound the listener hears when its picture reaches the
// screen: where the play cursor stands (the device's latency included), and
// on by the picture's wait for the screen.
int CAviSoundPlayer::ShowTheFrameHeard() {
  // Until the device has begun to play, frame 0 stays.
  if (m_nPlayedBytes == 0) return 0;
  const LONG nNext = std::min(FrameToShow(WaitForTheScreen()), m_nFrames - 1);
  if (nNext <= m_nFrame) return 0;
  // A decoder needs every frame in order: those passed over are decoded,
  // only not shown.
  for (LONG nSkipped = m_nFrame + 1; nSkipped < nNext; ++nSkipped) ReadFrame(nSkipped);
  m_nFrame = nNext;
  return ReadFrame(m_nFrame);
}

// A picture decoded now reaches the screen with the next pair of passes,
// whose blit to the window goes to the display at once. Without passes at a
// steady pace (a modal loop holds the window), it reaches no screen.
CAviSoundPlayer::ScreenWait CAviSoundPlayer::WaitForTheScreen() const {
  const DWORD dwNow = timeGetTime();
  DWORD dwNextAt = 0, dwPace = 0;
  if (!m_Presentations.NextAfter(dwNow, dwNextAt, dwPace)) return {0, 0};
  return {dwNextAt - dwNow, dwPace};
}

// Without passes, the frame nearest to the sound heard now. Frames shorter
// than the window's pace: the screen changes once a pace, so each picture
// is the one heard half a pace after it reaches the screen, and first
// appears between half a pace before and half a pace after its sound (a
// frame that falls between two pairs never appears). Frames that outlast
// the pace each have their tick and reach the screen: one frame a tick,
// the one nearest to the sound heard when a picture reaches the screen on
// average, so that none is passed over.
LONG CAviSoundPlayer::FrameToShow(const ScreenWait& wait) const {
  const auto frameHeardIn = [&](DWORD dwMs) {
    return FrameAtSoundBytes(m_nPlayedBytes + std::uint64_t(dwMs) * m_pWaveFormat->nAvgBytesPerSec / 1000);
  };
  if (wait.dwPace == 0) return frameHeardIn(m_nFramePeriod / 2);
  const bool bFramesShorterThanThePace =
      std::uint64_t(m_VideoInfo.dwRate) * wait.dwPace >= 1000ull * m_VideoInfo.dwScale;
  if (bFramesShorterThanThePace) return frameHeardIn(wait.dwUntilShown + wait.dwPace / 2);
  return frameHeardIn(wait.dwPace / 2 + m_nFramePeriod / 2);
}

void CAviSoundPlayer::RestartTheBeatCount() {
  m_nTicks = 0;
  m_dwTicksFrom = timeGetTime();
}

// A slot holds whole samples, so it may play a little longer than the timer
// period (33.016 ms against 33 at 29.97 frames a second and 44.1 kHz): the
// writer would gain on the buffer by half a millisecond a second, and would
// have to wait for it now and then, holding a picture for two periods. Once
// the sound written is a millisecond ahead of the time since the count
// began, the timer's beat moves on by a millisecond instead.
void CAviSoundPlayer::KeepTicksToTheSound() {
  if (m_bStopping) return;
  const std::uint64_t nWrittenMs =
      std::uint64_t(m_nTicks) * m_nChunkBytes * 1000 / m_pWaveFormat->nAvgBytesPerSec;
  if (nWrittenMs < std::uint64_t(timeGetTime() - m_dwTicksFrom) + 1) return;
  Sleep(1);
  // Without a new timer the old one beats on as before.
  const UINT nTimerId = ArmFrameTimer();
  if (nTimerId == 0) return;
  RetireTimer();
  m_nTimerId = nTimerId;
}

// The last chunk is written: the slots after it hold silence already, since
// every slot is silenced once it has played.
void CAviSoundPlayer::BeginPlayOut() {
  m_Phase = PlayerPhase::PlayingOut;
  m_nLastChunkAt = m_nWritten - 1;
  m_dwPlayOutFrom = timeGetTime();
}

// Until the play cursor has passed the last chunk, or the device has kept
// it waiting for longer than the slots ahead of it would take to play.
int CAviSoundPlayer::PlayOut() {
  SlotRange range{};
  const bool bKnown = LookAtTheBuffer(range);
  const UINT nLimit = UINT(kSlotsAhead + 1) * m_nFramePeriod + kPlayOutLimit;
  if (bKnown && PlayingPosition() <= m_nLastChunkAt && timeGetTime() - m_dwPlayOutFrom < nLimit)
    return ShowTheFrameHeard();
  Restart();
  return ReadFrame(m_nFrame);
}

void CAviSoundPlayer::RetireTimer() {
  m_nRetiredTimerId = m_nTimerId;
  timeKillEvent(m_nRetiredTimerId);
}

// At the end of the file, once the last chunk has played: the timer stops,
// then sound and picture start again from the beginning when looping.
// Without a new timer, playback ends as it does when Start gets none.
void CAviSoundPlayer::Restart() {
  RetireTimer();
  m_pSoundBuffer->Stop();
  ++m_Counts.nPasses;
  if (!m_bLoop || m_bStopping) {
    m_Phase = PlayerPhase::Ended;
    return;
  }
  m_Phase = PlayerPhase::Restarting;
  m_nFrame = 0;
  RewindSound();
  RestartTheBeatCount();
  m_nTimerId = ArmFrameTimer();
  if (m_nTimerId == 0) {
    m_bPlaying = FALSE;
    m_Phase = PlayerPhase::Ended;
    return;
  }
  m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING);
}
