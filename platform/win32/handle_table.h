// Opaque handles for the objects behind a platform API's handle type. A
// handle is a number never given out twice, so a stale one finds nothing;
// a lookup shares the object, so a close on one thread frees nothing that
// another thread is still using.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

template <typename Handle, typename Object>
class HandleTable {
 public:
  Handle add(std::shared_ptr<Object> object) {
    std::lock_guard guard(mutex_);
    const auto handle = ++lastHandle_;
    objects_.emplace(handle, std::move(object));
    return reinterpret_cast<Handle>(handle);
  }
  std::shared_ptr<Object> find(Handle handle) const {
    std::lock_guard guard(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects_.end() ? nullptr : found->second;
  }
  std::shared_ptr<Object> remove(Handle handle) {
    std::lock_guard guard(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == objects_.end()) return nullptr;
    auto object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

 private:
  mutable std::mutex mutex_;
  std::uintptr_t lastHandle_ = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects_;
};

}  // namespace platform
