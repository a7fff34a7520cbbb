/*
 * Keeps one process-wide choice of audio driver in an atomic pointer into a fixed table. While the
 * pointer is null, the first entry not marked onRequestOnly serves. Only a name found in the table
 * changes the pointer; a scoped choice puts the earlier driver back.
 */
#include "platform/dsound/audio_drivers.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace platform::dsound {
namespace {

constexpr const AudioDriver* drivers[] = {&sdlAudioDriver, &memoryAudioDriver};

const AudioDriver* defaultDriver() {
  for (const AudioDriver* driver : drivers) {
    if (!driver->onRequestOnly) return driver;
  }
  return drivers[0];
}

std::atomic<const AudioDriver*> selected{nullptr};

}  // namespace

const AudioDriver* findAudioDriver(std::string_view name) {
  for (const AudioDriver* driver : drivers) {
    if (name == driver->name) return driver;
  }
  return nullptr;
}

bool selectAudioDriver(std::string_view name) {
  const AudioDriver* driver = findAudioDriver(name);
  if (driver) selected.store(driver);
  return driver != nullptr;
}

const AudioDriver& selectedAudioDriver() {
  const AudioDriver* driver = selected.load();
  return driver ? *driver : *defaultDriver();
}

const FormatConversion& formatConversion() { return swresampleFormatConversion; }

// previous_ is read before the selection changes. An unknown name throws with the selection
// untouched.
ScopedAudioDriver::ScopedAudioDriver(std::string_view name) : previous_(selectedAudioDriver()) {
  if (!selectAudioDriver(name)) throw std::invalid_argument("no audio driver " + std::string(name));
}

ScopedAudioDriver::~ScopedAudioDriver() { selected.store(&previous_); }

}  // namespace platform::dsound
