/*
 * Maps handle numbers to shared decompressor instances under one mutex, so that an instance
 * removed on one thread lives until the last thread that found it lets go.
 */
#include "platform/vcm/instances.h"

namespace platform::vcm {

HIC InstanceTable::add(std::shared_ptr<Instance> instance) {
  std::lock_guard guard(mutex_);
  // Counted up before use, so the first handle is 1 and a null HIC finds nothing.
  const auto handle = ++lastHandle_;
  instances_.emplace(handle, std::move(instance));
  return reinterpret_cast<HIC>(handle);
}

std::shared_ptr<Instance> InstanceTable::find(HIC hic) const {
  std::lock_guard guard(mutex_);
  const auto found = instances_.find(reinterpret_cast<std::uintptr_t>(hic));
  return found == instances_.end() ? nullptr : found->second;
}

std::shared_ptr<Instance> InstanceTable::remove(HIC hic) {
  std::lock_guard guard(mutex_);
  const auto found = instances_.find(reinterpret_cast<std::uintptr_t>(hic));
  if (found == instances_.end()) return nullptr;
  auto instance = std::move(found->second);
  instances_.erase(found);
  return instance;
}

InstanceTable& openInstances() {
  static InstanceTable table;
  return table;
}

}  // namespace platform::vcm
