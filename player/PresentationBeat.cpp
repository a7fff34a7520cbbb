#include "PresentationBeat.h"

namespace {

// A pace outside this is no steady presentation: a window held by a modal
// loop, or a pass that came twice at once.
constexpr DWORD kFewestMs = 5;
constexpr DWORD kMostMs = 250;

}  // namespace

// The passes come one after a sleep, one at once: a pass that comes sooner
// after the one before than that one did after its own is the second of its
// pair, the one whose blit to the window puts the picture the first copied
// on the screen, so the pairs are timed by it.
void CPresentationBeat::Presented(DWORD dwNow) {
  const DWORD dwGap = m_bSeenAny ? dwNow - m_dwLastPass : kNoGap;
  const bool bSecondOfPair = dwGap < m_dwLastGap;
  m_dwLastPass = dwNow;
  m_dwLastGap = dwGap;
  m_bSeenAny = true;
  if (!bSecondOfPair) return;
  const DWORD dwSince = dwNow - DWORD(m_nPairAndPace.load());
  const DWORD dwPace = m_bSeenPair && dwSince >= kFewestMs && dwSince <= kMostMs ? dwSince : 0;
  m_bSeenPair = true;
  m_nPairAndPace.store(Pack(dwNow, dwPace));
}

bool CPresentationBeat::NextAfter(DWORD dwNow, DWORD& dwNextAt, DWORD& dwPace) const {
  const std::uint64_t nPacked = m_nPairAndPace.load();
  const DWORD dwPairAt = DWORD(nPacked);
  dwPace = DWORD(nPacked >> 32);
  // Passes stopped for more than a pace: a modal loop holds the window.
  if (dwPace == 0 || LONG(dwNow - dwPairAt) > LONG(2 * dwPace)) return false;
  // A pair that is due already comes at any moment.
  dwNextAt = LONG(dwPairAt + dwPace - dwNow) > 0 ? dwPairAt + dwPace : dwNow;
  return true;
}
