#include "AviPlayer.h"

#include "afxmt.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr UINT kTimerResolution = 5;  // ms

// The largest picture played: no wider or taller than 16384 pixels, and no
// larger in area than the largest video format in use. A header that claims
// more is broken, and its buffers would only take memory.
constexpr std::uint64_t kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(8192) * 4320;

bool PictureSizeAccepted(std::int64_t nWidth, std::int64_t nHeight) {
  const auto side = [](std::int64_t n) { return n >= 1 && std::uint64_t(n) <= kMaxPictureSide; };
  return side(nWidth) && side(nHeight) && std::uint64_t(nWidth * nHeight) <= kMaxPicturePixels;
}

// A zero-filled heap block, never null for a size of 0, so that null always
// means the allocation failed.
LPVOID ZeroedBlock(std::uint64_t cbSize) {
  if (cbSize > std::numeric_limits<std::size_t>::max()) return NULL;
  return std::calloc(cbSize != 0 ? std::size_t(cbSize) : 1, 1);
}

// Sizes are computed wide and must fit the 32-bit fields that hold them.
bool FitsDword(std::uint64_t value) { return value <= std::numeric_limits<DWORD>::max(); }
bool FitsLong(std::uint64_t value) { return value <= std::uint64_t(std::numeric_limits<LONG>::max()); }

}  // namespace

CAviPlayer::CAviPlayer(LPCSTR pszPath, LPDIRECTDRAW pDirectDraw, BOOL bLoop)
    : m_bPlaying(FALSE),
      m_bStarted(FALSE),
      m_nFrame(0),
      m_nFrames(0),
      m_bLoop(bLoop),
      m_nFramesPerSecond(0),
      m_nTimerId(0),
      m_nFramePeriod(0),
      m_rcFrame{0, 0, 0, 0},
      m_csFrame{},
      m_pSurface(NULL),
      m_pVideoStream(NULL),
      m_VideoInfo{},
      m_pCompressed(NULL),
      m_pDecoded(NULL),
      m_hDecompressor(NULL),
      m_nCompressedSize(0),
      m_nRowBytes(0),
      m_pInFormat(NULL),
      m_cbInFormat(0),
      m_pOutFormat(NULL),
      m_dwBltFlags(0),
      m_dwBltFastFlags(0),
      m_csRead{},
      m_bNewPicture(FALSE),
      m_nNextFeed(0),
      m_nHeldBack(0),
      m_bHeldBackKnown(FALSE) {
  AVIFileInit();
  if (AVIStreamOpenFromFileA(&m_pVideoStream, pszPath, streamtypeVIDEO, 0, OF_READ, NULL) != 0) {
    AVIFileExit();
    throw std::runtime_error("AVI-File not found");
  }
  if (!Init(pDirectDraw)) {
    Release();
    AVIFileExit();
    throw std::runtime_error("AVI Init failed");
  }
  InitializeCriticalSection(&m_csFrame);
  InitializeCriticalSection(&m_csRead);
}

CAviPlayer::~CAviPlayer() {
  DeleteCriticalSection(&m_csRead);
  DeleteCriticalSection(&m_csFrame);
  Release();
  AVIFileExit();
}

BOOL CAviPlayer::Init(LPDIRECTDRAW pDirectDraw) {
  LONG cbFormat = 0;
  AVIStreamReadFormat(m_pVideoStream, 0, NULL, &cbFormat);
  // The size and bit count below are read from a full header.
  if (cbFormat < LONG(sizeof(BITMAPINFOHEADER))) return FALSE;
  const DWORD cbOutFormat = std::max(DWORD(cbFormat), DWORD(sizeof(BITMAPV4HEADER)));
  m_pInFormat = static_cast<LPBITMAPINFOHEADER>(ZeroedBlock(DWORD(cbFormat)));
  m_pOutFormat = static_cast<LPBITMAPV4HEADER>(ZeroedBlock(cbOutFormat));
  if (m_pInFormat == NULL || m_pOutFormat == NULL) return FALSE;
  AVIStreamReadFormat(m_pVideoStream, 0, m_pInFormat, &cbFormat);
  m_cbInFormat = cbFormat;

  m_nFrames = AVIStreamLength(m_pVideoStream);
  AVIStreamInfoA(m_pVideoStream, &m_VideoInfo, sizeof m_VideoInfo);
  // Without a rate there is no frame period.
  if (m_VideoInfo.dwRate == 0 || m_VideoInfo.dwScale == 0) return FALSE;
  // 1000 * dwScale / dwRate ms to the nearest whole number, exact halves
  // upward; wide, since dwScale * 1000 overflows 32 bits for large scales.
  const std::uint64_t nRate = m_VideoInfo.dwRate;
  const std::uint64_t nPeriod = (nRate / 2 + std::uint64_t(m_VideoInfo.dwScale) * 1000) / nRate;
  if (!FitsDword(nPeriod)) return FALSE;
  m_nFramesPerSecond = m_VideoInfo.dwRate / m_VideoInfo.dwScale;
  m_nFramePeriod = UINT(nPeriod);

  // No pixel format: the surface takes the display's, which then tells the
  // decoder what to produce.
  // A top-down input (a negative height) is decoded bottom-up like any other.
  const std::uint64_t nInHeight = std::uint64_t(std::llabs(std::int64_t(m_pInFormat->biHeight)));
  if (!PictureSizeAccepted(m_pInFormat->biWidth, std::int64_t(nInHeight))) return FALSE;
  DDSURFACEDESC ddsd;
  std::memset(&ddsd, 0, sizeof ddsd);
  ddsd.dwSize = sizeof ddsd;
  ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  ddsd.dwWidth = DWORD(m_pInFormat->biWidth);
  ddsd.dwHeight = DWORD(nInHeight);
  ddsd.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE;
  if (pDirectDraw->CreateSurface(&ddsd, &m_pSurface, NULL) != DD_OK) return FALSE;
  m_pSurface->GetSurfaceDesc(&ddsd);

  // The surface exists, so width and height are positive and of a size
  // that DirectDraw accepted.
  const std::uint64_t nWidth = DWORD(m_pInFormat->biWidth);
  const std::uint64_t nHeight = nInHeight;
  const DDPIXELFORMAT& pf = ddsd.ddpfPixelFormat;
  std::memcpy(m_pOutFormat, m_pInFormat, std::size_t(cbFormat));
  m_pOutFormat->bV4Size = cbOutFormat;
  m_pOutFormat->bV4Height = LONG(nHeight);
  m_pOutFormat->bV4BitCount = WORD(pf.dwRGBBitCount);
  m_pOutFormat->bV4V4Compression = m_pOutFormat->bV4BitCount == 24 ? BI_RGB : BI_BITFIELDS;
  m_pOutFormat->bV4ClrUsed = 0;
  m_pOutFormat->bV4RedMask = pf.dwRBitMask;
  m_pOutFormat->bV4GreenMask = pf.dwGBitMask;
  m_pOutFormat->bV4BlueMask = pf.dwBBitMask;
  m_pOutFormat->bV4AlphaMask = pf.dwRGBAlphaBitMask;
  const std::uint64_t nOutPixelBytes = m_pOutFormat->bV4BitCount / 8;
  const std::uint64_t cbImage = nOutPixelBytes * ((nWidth + 3) / 4 * 4) * nHeight;
  // Within a LONG, so that a row's bytes fit m_nRowBytes as well.
  if (!FitsLong(cbImage)) return FALSE;
  m_pOutFormat->bV4SizeImage = DWORD(cbImage);

  std::uint64_t cbCompressed = std::uint64_t(m_pInFormat->biBitCount / 8) * nWidth * nHeight;
  if (m_VideoInfo.dwSuggestedBufferSize != 0) cbCompressed = m_VideoInfo.dwSuggestedBufferSize;
  // AVIStreamRead takes the buffer's size as a LONG.
  if (!FitsLong(cbCompressed)) return FALSE;
  m_nCompressedSize = UINT(cbCompressed);

  m_hDecompressor = ICLocate(ICTYPE_VIDEO, m_VideoInfo.fccHandler, m_pInFormat,
                             reinterpret_cast<LPBITMAPINFOHEADER>(m_pOutFormat), ICMODE_DECOMPRESS);
  m_pCompressed = static_cast<LPBYTE>(ZeroedBlock(m_nCompressedSize));
  m_pDecoded = static_cast<LPBYTE>(ZeroedBlock(m_pOutFormat->bV4SizeImage));
  if (m_hDecompressor == NULL) return FALSE;
  if (m_pCompressed == NULL || m_pDecoded == NULL) return FALSE;

  m_nRowBytes = LONG(nOutPixelBytes * nWidth);
  // A stream too heavy for one thread gets more, each holding back a
  // picture, which the held-back count learns.
  const std::uint64_t nPeriodMicroseconds =
      std::uint64_t(m_VideoInfo.dwScale) * 1000000 / m_VideoInfo.dwRate;
  ICSendMessage(m_hDecompressor, ICM_DECOMPRESS_SET_PERIOD, DWORD_PTR(nPeriodMicroseconds), 0);
  ICSendMessage(m_hDecompressor, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(m_pInFormat),
                reinterpret_cast<DWORD_PTR>(m_pOutFormat));

  m_rcFrame = RECT{0, 0, LONG(nWidth), LONG(nHeight)};
  return TRUE;
}

void CAviPlayer::Release() {
  if (m_hDecompressor != NULL) {
    ICSendMessage(m_hDecompressor, ICM_DECOMPRESS_END, 0, 0);
    ICClose(m_hDecompressor);
    m_hDecompressor = NULL;
  }
  if (m_pSurface != NULL) {
    m_pSurface->Release();
    m_pSurface = NULL;
  }
  std::free(m_pInFormat);
  m_pInFormat = NULL;
  std::free(m_pOutFormat);
  m_pOutFormat = NULL;
  std::free(m_pCompressed);
  m_pCompressed = NULL;
  std::free(m_pDecoded);
  m_pDecoded = NULL;
  if (m_pVideoStream != NULL) {
    AVIStreamRelease(m_pVideoStream);
    m_pVideoStream = NULL;
  }
}

UINT CAviPlayer::ArmFrameTimer() {
  return timeSetEvent(m_nFramePeriod, kTimerResolution, &CAviPlayer::TimerProc,
                      reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
}

BOOL CAviPlayer::Start() {
  // Held until frame 0 is decoded, so that a first tick that comes early
  // reads and decodes its frame after frame 0, not over it.
  CSingleLock lock(&m_csRead);
  m_bStarted = TRUE;
  m_nTimerId = ArmFrameTimer();
  m_bPlaying = m_nTimerId != 0;
  CAviPlayer::ReadFrame(0);
  return m_bPlaying;
}

BOOL CAviPlayer::Stop() {
  m_bPlaying = FALSE;
  // From any thread but the timer thread, this waits for a tick that is
  // running, so none runs once Stop returns.
  timeKillEvent(m_nTimerId);
  return TRUE;
}

PlayerSetup CAviPlayer::Setup() const {
  PlayerSetup setup;
  setup.nFrames = m_nFrames;
  setup.nFramesPerSecond = m_nFramesPerSecond;
  setup.nFramePeriod = m_nFramePeriod;
  setup.rcFrame = m_rcFrame;
  setup.videoInfo = m_VideoInfo;
  setup.outFormat = *m_pOutFormat;
  setup.hDecompressor = m_hDecompressor;
  return setup;
}

PlayerPhase CAviPlayer::Phase() const {
  if (!m_bStarted) return PlayerPhase::Constructed;
  return m_bPlaying ? PlayerPhase::Playing : PlayerPhase::Ended;
}

void CALLBACK CAviPlayer::TimerProc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<CAviPlayer*>(dwUser)->Tick();
}

int CAviPlayer::Tick() {
  if (!m_bPlaying) return -1;
  // Past the end without looping the counter goes on; it wraps rather than
  // overflows after 2^31 ticks.
  m_nFrame = LONG(DWORD(m_nFrame) + 1);
  if (m_nFrame == m_nFrames && m_bLoop) {
    m_nFrame = 0;
    ++m_Counts.nPasses;
  }
  ReadFrame(m_nFrame);
  return 0;
}

int CAviPlayer::ReadFrame(LONG nFrame) {
  if (!m_bPlaying) return 0;
  if (nFrame < m_nFrames) {
    CSingleLock readLock(&m_csRead);
    if (nFrame + std::int64_t(m_nHeldBack) < m_nNextFeed) FeedAgainFrom(nFrame);
    // The last frame fed gives the picture of frame nFrame; the held-back
    // count may grow on the way.
    LRESULT nResult = ICERR_DONTDRAW;
    while (m_nNextFeed <= nFrame + std::int64_t(m_nHeldBack)) nResult = FeedNextFrame();
    CountDecode(nResult);
  }
  return 0;
}

void CAviPlayer::FeedAgainFrom(LONG nFrame) {
  // Pictures still held back belong to the frames after those fed: a
  // second BEGIN lets go of them. Once drained, the next frame does.
  if (m_nHeldBack > 0 && m_nNextFeed < std::int64_t(m_nFrames) + m_nHeldBack)
    ICSendMessage(m_hDecompressor, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(m_pInFormat),
                  reinterpret_cast<DWORD_PTR>(m_pOutFormat));
  m_nNextFeed = nFrame;
}

LRESULT CAviPlayer::FeedNextFrame() {
  const std::int64_t nFeed = m_nNextFeed++;
  if (nFeed >= m_nFrames) {
    m_pInFormat->biSizeImage = 0;
    const LRESULT nResult = Decompress(ICDECOMPRESS_DRAIN);
    LearnHeldBack(nResult, 0);
    return nResult;
  }
  HRESULT hrRead = AVIERR_OK;
  const LONG cbFrame = ReadCompressed(LONG(nFeed), hrRead);
  // The decompressor takes the frame's size from the input format; a
  // frame that did not read decodes nothing.
  m_pInFormat->biSizeImage = DWORD(cbFrame);
  const LRESULT nResult = Decompress(0);
  LearnHeldBack(nResult, cbFrame);
  return hrRead == AVIERR_OK ? nResult : ICERR_BADFRAME;
}

LONG CAviPlayer::ReadCompressed(LONG nFrame, HRESULT& hrRead) {
  LONG cbRead = 0;
  hrRead = AVIStreamRead(m_pVideoStream, nFrame, 1, m_pCompressed, LONG(m_nCompressedSize),
                         &cbRead, NULL);
  if (hrRead != AVIERR_OK) cbRead = 0;
  // A palette that changes during the stream goes to the decompressor
  // with the frame that it holds for.
  if (m_VideoInfo.dwFlags & AVISTREAMINFO_FORMATCHANGES) {
    LONG cbFormat = m_cbInFormat;
    AVIStreamReadFormat(m_pVideoStream, nFrame, m_pInFormat, &cbFormat);
  }
  return cbRead;
}

LRESULT CAviPlayer::Decompress(DWORD dwFlags) {
  CSingleLock frameLock(&m_csFrame);
  const LRESULT nResult =
      ICDecompress(m_hDecompressor, dwFlags, m_pInFormat, m_pCompressed,
                   reinterpret_cast<LPBITMAPINFOHEADER>(m_pOutFormat), m_pDecoded);
  if (nResult == ICERR_OK) m_bNewPicture = TRUE;
  return nResult;
}

// A decompressor gives its first picture once it holds back all it will:
// each frame before that which carried bytes and gave none is one held.
void CAviPlayer::LearnHeldBack(LRESULT nResult, LONG cbFrame) {
  if (m_bHeldBackKnown) return;
  if (nResult == ICERR_OK)
    m_bHeldBackKnown = TRUE;
  else if (nResult == ICERR_DONTDRAW && cbFrame > 0 && m_nHeldBack < kMostHeldBack)
    ++m_nHeldBack;
}

void CAviPlayer::CountDecode(LRESULT nResult) {
  if (nResult == ICERR_OK) {
    ++m_Counts.nFramesDecoded;
  } else if (nResult == ICERR_DONTDRAW) {
    ++m_Counts.nFramesUndrawn;
  } else {
    ++m_Counts.nFramesFailed;
  }
}

HRESULT CAviPlayer::UploadFrame() {
  // The window presents about twice per frame; the surface holds the
  // picture of the pass before until a new one was decoded (until the
  // first, zeros: black). It is locked only to take a new picture, so that
  // the blits after it see a surface that has not changed.
  CSingleLock lock(&m_csFrame);
  if (!m_bNewPicture) return DD_OK;
  DDSURFACEDESC ddsd;
  std::memset(&ddsd, 0, sizeof ddsd);
  ddsd.dwSize = sizeof ddsd;
  const HRESULT hrLock = m_pSurface->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL);
  if (hrLock != DD_OK) return hrLock;
  CopyDecodedPicture(static_cast<LPBYTE>(ddsd.lpSurface), ddsd.lPitch);
  m_bNewPicture = FALSE;
  return m_pSurface->Unlock(NULL);
}

void CAviPlayer::CopyDecodedPicture(LPBYTE pSurface, LONG nPitch) const {
  // The decoded picture is a bottom-up DIB with rows 4-byte aligned; the
  // surface's first row is its top one.
  const std::size_t nStride = (std::size_t(m_nRowBytes) + 3) / 4 * 4;
  const LONG nHeight = m_pOutFormat->bV4Height;
  for (LONG nRow = nHeight - 1; nRow >= 0; --nRow) {
    std::memcpy(pSurface, m_pDecoded + std::size_t(nRow) * nStride, std::size_t(m_nRowBytes));
    pSurface += nPitch;
  }
}

void CAviPlayer::BltFastTo(DWORD x, DWORD y, LPDIRECTDRAWSURFACE pTarget) {
  m_Presentations.Presented(timeGetTime());
  if (UploadFrame() != DD_OK) return;
  pTarget->BltFast(x, y, m_pSurface, &m_rcFrame, m_dwBltFastFlags | DDBLTFAST_WAIT);
}

void CAviPlayer::BltTo(LPRECT pRect, LPDIRECTDRAWSURFACE pTarget) {
  m_Presentations.Presented(timeGetTime());
  if (UploadFrame() != DD_OK) return;
  pTarget->Blt(pRect, m_pSurface, &m_rcFrame, m_dwBltFlags | DDBLT_WAIT, NULL);
}
