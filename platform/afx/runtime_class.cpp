// Runtime classes, dynamic creation and message-map lookup.
#include "afx.h"
#include "platform/afx/message_maps.h"

// Both pointers are null: CreateObject gives null for this class, and the walk in IsDerivedFrom
// ends at it.
CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  // Classes are compared by the address of their CRuntimeClass. The walk starts at this class
  // itself, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The entry with message 0 ends the list; findMessageEntry has no other bound, so a map without
  // one would be read past its end.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, {}}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace platform::afx {

const AFX_MSGMAP_ENTRY* findMessageEntry(const AFX_MSGMAP* map, UINT message, UINT id) {
  // Goes from the class's own map towards its bases, so a derived class's entry hides a base's
  // entry for the same message and id.
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry) {
      if (entry->nMessage == message && entry->nID == id) return entry;
    }
  }
  return nullptr;
}

}  // namespace platform::afx

BOOL CCmdTarget::OnCmdMsg(UINT nID) {
  const AFX_MSGMAP_ENTRY* entry = platform::afx::findMessageEntry(GetMessageMap(), WM_COMMAND, nID);
  // nSig tells how the handler may be called. An entry with another signature counts as unhandled,
  // and the base maps are not searched for a better one.
  if (!entry || entry->nSig != AfxSig_vv) return FALSE;
  (this->*entry->handler.pfn)();
  return TRUE;
}
