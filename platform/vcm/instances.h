// The open decompressors behind the HIC handles.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/vcm/codec_driver.h"
#include "vcm.h"

namespace platform::vcm {

// The formats that BEGIN accepted, without the caller's blocks.
struct Session {
  InputFormat in;
  OutputFormat out;
};

struct Instance {
  Instance(const CodecDriver& driver, std::unique_ptr<Decompressor> decompressor)
      : driver(driver), decompressor(std::move(decompressor)) {}

  const CodecDriver& driver;
  std::mutex lock;  // held for every operation of the decompressor
  std::unique_ptr<Decompressor> decompressor;
  std::optional<Session> session;  // under lock: set while begun
};

// Handles are never reused, so a stale one finds nothing. A lookup shares
// the instance, so a close on one thread waits for no other thread and
// frees nothing that another is still using.
class InstanceTable {
 public:
  HIC add(std::shared_ptr<Instance> instance);
  std::shared_ptr<Instance> find(HIC hic) const;
  std::shared_ptr<Instance> remove(HIC hic);

 private:
  mutable std::mutex mutex_;
  std::uintptr_t lastHandle_ = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Instance>> instances_;
};

InstanceTable& openInstances();

}  // namespace platform::vcm
