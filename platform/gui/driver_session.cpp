// currentDriver, selectDriver and openDisplay over the bootstrap list.
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/gui/display.h"
#include "platform/gui/driver_session.h"
#include "platform/gui/driver_table.h"
#include "platform/gui/gui_driver.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/windows.h"
#include "platform/win32/deferred_exception.h"

namespace platform::gui {
namespace {

struct Session {
  std::unique_ptr<Driver> driver;
  std::optional<bool> displayOpen;  // asked once per driver
  std::atomic<Driver*> waker{nullptr};  // read by other threads
};

Session& session() {
  // Never destroyed: global objects may hold windows until after every
  // other static object is gone.
  static Session* const instance = new Session;
  return *instance;
}

void start(std::unique_ptr<Driver> driver) {
  Session& s = session();
  clearMessages();
  Driver* fresh = driver.get();
  s.waker = fresh;
  // An exception kept by a callback on any thread wakes the loop, which
  // rethrows it on the UI thread.
  setDeferredExceptionNotifier([fresh] { fresh->wakeUp(); });
  s.driver = std::move(driver);
  s.displayOpen.reset();
}

const DriverEntry* entryNamed(const std::string& name) {
  for (const DriverEntry& entry : driverTable())
    if (name == entry.name) return &entry;
  return nullptr;
}

const DriverEntry& defaultEntry() {
  for (const DriverEntry& entry : driverTable())
    if (!entry.forTestsOnly) return entry;
  throw std::runtime_error("no gui driver for a display is built in");
}

}  // namespace

Driver& currentDriver() {
  Session& s = session();
  if (!s.driver) start(defaultEntry().create());
  return *s.driver;
}

void selectDriver(const std::string& name) {
  const DriverEntry* entry = entryNamed(name);
  if (!entry) throw std::invalid_argument("no gui driver named \"" + name + "\"");
  if (windowCount() != 0)
    throw std::logic_error("a gui driver is selected before any window is created");
  start(entry->create());
}

void wakeDriver() {
  if (Driver* driver = session().waker.load()) driver->wakeUp();
}

bool openDisplay() {
  Session& s = session();
  Driver& driver = currentDriver();
  if (!s.displayOpen) s.displayOpen = driver.open();
  return *s.displayOpen;
}

}  // namespace platform::gui
