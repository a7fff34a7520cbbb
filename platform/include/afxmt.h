// Scoped locking in the framework's idiom: a lock object that holds a
// critical section from its construction to the end of its scope, so that
// no return or exception leaves the section held.
#pragma once

#include "win32.h"

class CSingleLock {
 public:
  explicit CSingleLock(LPCRITICAL_SECTION pSection) : m_pSection(pSection) {
    EnterCriticalSection(m_pSection);
  }
  ~CSingleLock() { LeaveCriticalSection(m_pSection); }

  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

 private:
  LPCRITICAL_SECTION m_pSection;
};
