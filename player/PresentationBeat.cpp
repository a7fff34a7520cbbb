#include "PresentationBeat.h"

namespace {

// A pace outside this is no steady presentation: a window held by a modal
// loop, or a pass that came twice at once.
constexpr DWORD kFewestMs = 5;
constexpr DWORD kMostMs = 250;

}  // namespace

// A pass less than half a pace after the one before is the second of its
// pair. Until the pace is known, any pass that came after a while begins one.
void CPresentationBeat::Presented(DWORD dwNow) {
  const std::uint64_t nPacked = m_nPairAndPace.load();
  const DWORD dwPairAt = DWORD(nPacked);
  const DWORD dwPace = DWORD(nPacked >> 32);
  const bool bSecondOfPair = m_bSeenAny && dwNow - m_dwLastPass < (dwPace ? dwPace / 2 : kFewestMs);
  m_dwLastPass = dwNow;
  if (bSecondOfPair) return;
  const DWORD dwSince = dwNow - dwPairAt;
  const DWORD dwNewPace = m_bSeenAny && dwSince >= kFewestMs && dwSince <= kMostMs ? dwSince : 0;
  m_bSeenAny = true;
  m_nPairAndPace.store(Pack(dwNow, dwNewPace));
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
