/*
 * Keeps a record for each live window, found by its handle, that ties the driver's native window
 * to the pixels it shows and to the procedure that handles its messages. The driver's reports of
 * commands, closing and drops are posted to the message queue under the handle, and the procedure
 * is looked up again at dispatch. A change of geometry is dealt with at once instead, by refitting
 * the pixels. Calls that take a handle answer null or false when no record has it.
 */
#include "platform/gui/windows.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/gui/display.h"
#include "platform/gui/drops.h"

namespace platform::gui {
namespace {

class WindowRecord final : public DrawingArea, public DriverEvents {
 public:
  WindowRecord(HWND handle, WindowProcedure* procedure) : handle_(handle), procedure_(procedure) {}
  ~WindowRecord() override { native_.reset(); }  // while the record can still take events

  bool create(const WindowCreation& creation) {
    WindowSpec spec;
    spec.menu = creation.menu;
    spec.accelerators = creation.accelerators;
    spec.icon = creation.icon;
    spec.visible = creation.visible;
    // The driver keeps this address for the window's life, so fitPixels replaces the contents of
    // `pixels_` and never the object. The record stays put because the registry holds it by
    // pointer.
    spec.pixels = &pixels_;
    spec.events = this;
    native_ = currentDriver().createWindow(spec);
    if (!native_) return false;
    fitPixels();
    return true;
  }

  DriverWindow& native() { return *native_; }
  WindowProcedure* procedure() const { return procedure_; }

  RECT screenRect() const override {
    RECT area = native_->outerRect();
    // A window shorter than its menu bar gets an empty area, not an inverted one: top 100, bottom
    // 110 and a bar of 25 give min(125, 110) = 110.
    area.top = std::min(area.top + native_->menuBarHeight(), area.bottom);
    return area;
  }
  WindowPixels& pixels() override { return pixels_; }
  bool visible() const override { return native_->visible(); }
  void invalidate() override { native_->invalidate(); }

  void commandChosen(UINT id) override { postMessage({handle_, message::command, id, 0}); }
  void closeRequested() override { postMessage({handle_, message::close, 0, 0}); }
  void filesDropped(std::vector<std::string> paths) override {
    // The message carries just the handle; the paths wait in the drops until dispatchMessage or
    // clearMessages gives them back, even if the window has gone by then.
    postMessage({handle_, message::dropFiles, reinterpret_cast<UINT_PTR>(keepDrop(std::move(paths))), 0});
  }
  void geometryChanged() override { fitPixels(); }

  // The pixels always cover the drawing area; what they showed stays in
  // their top-left part.
  void fitPixels() {
    if (!native_) return;  // still being created: create() fits them
    const RECT area = screenRect();
    const int width = std::max(0, int(area.right - area.left));
    const int height = std::max(0, int(area.bottom - area.top));
    // Moves and repeated reports end here, with memory and revision untouched.
    if (width == pixels_.width && height == pixels_.height) return;
    WindowPixels resized = blackPixels(width, height, native_->sharedPixels(width, height));
    const int keepWidth = std::min(width, pixels_.width);
    const int keepHeight = std::min(height, pixels_.height);
    // Copied row by row because the row lengths differ. Going from 320x200 to 400x100 keeps 320
    // words of 100 rows: row 2 is read from word 640 and written at word 800, and the columns
    // beyond 320 stay black.
    for (int y = 0; y < keepHeight; ++y)
      std::copy_n(pixels_.xrgb.begin() + std::ptrdiff_t(y) * pixels_.width, keepWidth,
                  resized.xrgb.begin() + std::ptrdiff_t(y) * width);
    // blackPixels starts at revision 0; counting on from the old value tells the primary surface
    // that its last picture no longer stands there unchanged.
    resized.revision = pixels_.revision + 1;
    pixels_ = std::move(resized);
  }

 private:
  HWND handle_;
  WindowProcedure* procedure_;
  WindowPixels pixels_;
  std::unique_ptr<DriverWindow> native_;
};

struct Registry {
  std::map<HWND, std::unique_ptr<WindowRecord>> windows;
  std::uintptr_t lastHandle = 0x10000;
};

Registry& registry() {
  static Registry* const instance = new Registry;  // outlives every static object
  return *instance;
}

WindowRecord* recordOf(HWND window) {
  auto& windows = registry().windows;
  auto found = windows.find(window);
  return found == windows.end() ? nullptr : found->second.get();
}

}  // namespace

HWND createWindow(const WindowCreation& creation) {
  if (!openDisplay()) return nullptr;
  Registry& r = registry();
  r.lastHandle += 4;
  HWND handle = reinterpret_cast<HWND>(r.lastHandle);
  auto record = std::make_unique<WindowRecord>(handle, creation.procedure);
  // Registered first, so that events the driver reports while creating
  // the native window find their window.
  WindowRecord& created = *record;
  r.windows.emplace(handle, std::move(record));
  if (!created.create(creation)) {
    // Messages posted during the failed attempt name a handle that is not given out again, so
    // dispatch finds no procedure for them.
    r.windows.erase(handle);
    return nullptr;
  }
  return handle;
}

bool destroyWindow(HWND window) {
  auto& windows = registry().windows;
  auto found = windows.find(window);
  if (found == windows.end()) return false;
  // Out of the registry before the native window goes, so that nothing
  // reaches a half-destroyed window.
  std::unique_ptr<WindowRecord> record = std::move(found->second);
  windows.erase(found);
  record.reset();
  return true;
}

bool isWindow(HWND window) { return recordOf(window) != nullptr; }

std::size_t windowCount() { return registry().windows.size(); }

DriverWindow* driverWindowOf(HWND window) {
  WindowRecord* record = recordOf(window);
  return record ? &record->native() : nullptr;
}

WindowProcedure* procedureOf(HWND window) {
  WindowRecord* record = recordOf(window);
  return record ? record->procedure() : nullptr;
}

// The pointer is the record itself, so it is good only until destroyWindow.
DrawingArea* drawingAreaOf(HWND window) { return recordOf(window); }

bool placeWindow(HWND window, int x, int y, int width, int height, bool show) {
  WindowRecord* record = recordOf(window);
  if (!record) return false;
  record->native().place(x, y, std::max(0, width), std::max(0, height), show);
  // If the driver also reports this change through geometryChanged, the second fit finds the size
  // equal and does nothing.
  record->fitPixels();
  return true;
}

}  // namespace platform::gui
