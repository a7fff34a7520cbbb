/*
 * Finds resources in the one table that useResources sets and all the finders share. The table is
 * borrowed, not copied: the pointers returned point into it and are valid as long as it is. Until
 * a table is set, the finders give null.
 */
#include "platform/afx/resources.h"

#include <vector>

namespace platform::afx {
namespace {

const resources::Table* inUse = nullptr;

template <typename Resource>
const Resource* findIn(const std::vector<Resource>& list, UINT id) {
  // When several entries have the same id, the first in the table wins.
  for (const Resource& resource : list)
    if (resource.id == id) return &resource;
  return nullptr;
}

}  // namespace

void useResources(const resources::Table* table) { inUse = table; }

const resources::Menu* findMenu(UINT id) { return inUse ? findIn(inUse->menus, id) : nullptr; }

const resources::Dialog* findDialog(UINT id) { return inUse ? findIn(inUse->dialogs, id) : nullptr; }

const resources::Icon* findIcon(UINT id) { return inUse ? findIn(inUse->icons, id) : nullptr; }

const resources::Accelerators* findAccelerators(UINT id) {
  return inUse ? findIn(inUse->accelerators, id) : nullptr;
}

const resources::VersionInfo* findVersion() {
  return inUse && !inUse->versions.empty() ? &inUse->versions.front() : nullptr;
}

}  // namespace platform::afx
