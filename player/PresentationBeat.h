// When the window's presentation passes come, as the player sees them: each
// pass copies the player's latest picture out, and the passes come in pairs
// (one after a sleep, one at once), the second of which puts the picture
// the first copied on the screen. Learnt from the copies, so that a tick can
// tell how long the picture it decodes waits for the screen.
#pragma once

#include <atomic>
#include <cstdint>

#include "win32.h"

class CPresentationBeat {
 public:
  // A presentation pass copied the picture out at `dwNow`. One thread.
  void Presented(DWORD dwNow);
  // When the next pair after `dwNow` puts a picture decoded now on the
  // screen, and the pairs' pace, both in ms; false while the window is not
  // presenting at a steady pace (before two pairs, in a modal loop). Any
  // thread.
  bool NextAfter(DWORD dwNow, DWORD& dwNextAt, DWORD& dwPace) const;

 private:
  // The second pass of the latest pair and the pace, packed, so that
  // another thread reads the two together.
  static std::uint64_t Pack(DWORD dwPairAt, DWORD dwPace) { return std::uint64_t(dwPace) << 32 | dwPairAt; }
  static constexpr DWORD kNoGap = 0xFFFFFFFF;  // before the first pass
  std::atomic<std::uint64_t> m_nPairAndPace{0};
  DWORD m_dwLastPass = 0;
  DWORD m_dwLastGap = kNoGap;  // from the pass before it
  bool m_bSeenAny = false;
  bool m_bSeenPair = false;
};
