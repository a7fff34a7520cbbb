#include "platform/drivers/gui/headless/headless_driver.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/gui/windows.h"

namespace platform::gui {
namespace headless {
namespace {

// Where a new window appears before it is placed, as a window manager
// chooses: somewhere off the origin, so that placing it shows.
constexpr RECT kFirstPlacement{64, 48, 64 + 320, 48 + 240};

// A test whose loop waits for input that never comes fails instead of hanging.
constexpr auto kLongestWait = std::chrono::seconds(60);

// Searches pop-ups to any depth; a pop-up's own id does not count as a command.
bool menuHasCommand(const std::vector<resources::MenuItem>& items, UINT id) {
  return std::any_of(items.begin(), items.end(), [id](const resources::MenuItem& item) {
    using Kind = resources::MenuItem::Kind;
    return (item.kind == Kind::Command && item.id == id) ||
           (item.kind == Kind::Popup && menuHasCommand(item.items, id));
  });
}

bool dialogHasButton(const resources::Dialog& dialog, int id) {
  return std::any_of(dialog.controls.begin(), dialog.controls.end(), [id](const resources::DialogControl& c) {
    return c.kind == resources::DialogControl::Kind::PushButton && c.id == id;
  });
}

// What a file chooser for opening accepts of a typed path.
bool acceptable(const std::filesystem::path& path, const FileDialogSpec& spec) {
  // With an error code the checks return false instead of throwing, so a path that cannot be
  // examined is refused like a missing one.
  std::error_code error;
  if (spec.fileMustExist && !std::filesystem::is_regular_file(path, error)) return false;
  if (spec.pathMustExist && !std::filesystem::is_directory(path.parent_path(), error)) return false;
  return true;
}

}  // namespace

// Pixels that the display reads as an X server reads a shared segment: from
// the window's invalidate until the next awaitRead. Words that change
// meanwhile make a torn picture.
class SharedPixels final : public PixelMemory {
 public:
  explicit SharedPixels(std::size_t words) : words_(words) {}
  std::span<std::uint32_t> words() override { return words_; }
  void awaitRead() override { endRead(); }
  void beginRead() {
    endRead();
    read_ = words_;
  }
  int tornReads() const { return tornReads_; }

 private:
  void endRead() {
    if (read_ && *read_ != words_) ++tornReads_;
    read_.reset();
  }

  std::vector<std::uint32_t> words_;
  std::optional<std::vector<std::uint32_t>> read_;  // while the display reads
  int tornReads_ = 0;
};

// ---- Windows ---------------------------------------------------------------

HeadlessWindow::HeadlessWindow(HeadlessDriver& driver, const WindowSpec& spec, RECT outer)
    : driver_(driver), spec_(spec), outer_(outer), visible_(spec.visible) {}

// Leaves the driver's list, so that events still queued for this window find no target.
HeadlessWindow::~HeadlessWindow() { driver_.forget(this); }

int HeadlessWindow::menuBarHeight() const { return spec_.menu ? driver_.menuBarHeight() : 0; }

void HeadlessWindow::place(int x, int y, int width, int height, bool show) {
  // Right and bottom are exclusive: place(10, 20, 300, 200) gives {10, 20, 310, 220}.
  outer_ = RECT{x, y, x + width, y + height};
  // A false `show` does not hide a window that is already visible.
  if (show) visible_ = true;
}

std::uint32_t HeadlessWindow::pixel(int x, int y) const {
  const WindowPixels& area = pixels();
  if (x < 0 || y < 0 || x >= area.width || y >= area.height)
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") lies outside the drawing area");
  // Rows follow each other without padding: at width 320, pixel (5, 2) is word 2 * 320 + 5 = 645.
  return area.xrgb[std::size_t(y) * std::size_t(area.width) + std::size_t(x)];
}

void HeadlessWindow::writePpm(const std::string& path) const {
  const WindowPixels& area = pixels();
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << area.width << ' ' << area.height << "\n255\n";
  for (std::uint32_t xrgb : area.xrgb) {
    // The top byte is dropped: 0x00FF8040 is written as FF 80 40.
    const char rgb[3] = {char(xrgb >> 16 & 0xFF), char(xrgb >> 8 & 0xFF), char(xrgb & 0xFF)};
    out.write(rgb, 3);
  }
  // A stream that failed to open or write stays failed, so this one check covers the earlier steps
  // too.
  if (!out.flush()) throw std::runtime_error("cannot write the window's pixels to " + path);
}

void HeadlessWindow::chooseCommand(UINT id) {
  // Checked here rather than in the event, so a wrong id throws in the caller and nothing is
  // queued.
  if (!spec_.menu || !menuHasCommand(spec_.menu->items, id))
    throw std::invalid_argument("the window's menu has no command " + std::to_string(id));
  driver_.postTo(*this, [id](HeadlessWindow& window) { window.spec_.events->commandChosen(id); });
}

void HeadlessWindow::pressKey(BYTE modifiers, WORD key) {
  driver_.postTo(*this, [modifiers, key](HeadlessWindow& window) {
    if (!window.spec_.accelerators) return;
    for (const resources::AcceleratorKey& accelerator : window.spec_.accelerators->keys) {
      if ((accelerator.fVirt & ~FVIRTKEY) == modifiers && accelerator.key == key)
        return window.spec_.events->commandChosen(accelerator.cmd);
    }
  });
}

void HeadlessWindow::dropFiles(std::vector<std::string> paths) {
  driver_.postTo(*this, [paths = std::move(paths)](HeadlessWindow& window) {
    if (!window.acceptsDrops_ || paths.empty()) {
      ++window.refusedDrops_;
      return;
    }
    window.spec_.events->filesDropped(paths);
  });
}

void HeadlessWindow::pressCloseButton() {
  driver_.postTo(*this, [](HeadlessWindow& window) { window.spec_.events->closeRequested(); });
}

std::shared_ptr<PixelMemory> HeadlessWindow::sharedPixels(int width, int height) {
  if (!driver_.sharedPixels_) return nullptr;
  shared_ = std::make_shared<SharedPixels>(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)));
  return shared_;
}

int HeadlessWindow::tornReads() const { return shared_ ? shared_->tornReads() : 0; }

void HeadlessWindow::invalidate() {
  ++invalidations_;
  const WindowPixels& area = pixels();
  if (shared_ && area.memory == shared_) shared_->beginRead();
  invalidated_ = RECT{0, 0, std::max(invalidated_.right, area.width),
                      std::max(invalidated_.bottom, area.height)};
}

RECT HeadlessWindow::takeInvalidated() { return std::exchange(invalidated_, RECT{0, 0, 0, 0}); }

void HeadlessWindow::setMinimized(bool minimized) {
  if (minimized_ && !minimized) invalidate();  // the window manager's expose
  minimized_ = minimized;
}

void HeadlessWindow::moveTo(int x, int y) {
  driver_.postTo(*this, [x, y](HeadlessWindow& window) {
    const RECT& now = window.outer_;
    // The size is read when the event runs, so a place() made in the meantime keeps its size. The
    // new rectangle is complete before it replaces the one `now` refers to.
    window.outer_ = RECT{x, y, x + (now.right - now.left), y + (now.bottom - now.top)};
    // Reported after the change, so that a handler asking for outerRect sees the new position.
    window.spec_.events->geometryChanged();
  });
}

// ---- The driver --------------------------------------------------------------

void HeadlessDriver::setScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

void HeadlessDriver::answerDialog(int result) {
  answerDialog([result](const resources::Dialog&) { return result; });
}

void HeadlessDriver::answerFileDialog(std::optional<std::string> path) {
  answerFileDialog([path = std::move(path)](const FileDialogSpec&) { return path; });
}

HeadlessWindow& HeadlessDriver::window(HWND handle) const {
  for (HeadlessWindow* window : windows_)
    if (window == driverWindowOf(handle)) return *window;
  throw std::invalid_argument("no headless window has this handle");
}

std::unique_ptr<DriverWindow> HeadlessDriver::createWindow(const WindowSpec& spec) {
  // Counts down the creations that are still to fail: at 2, the next two calls return null.
  if (failingWindows_ > 0) {
    --failingWindows_;
    return nullptr;
  }
  auto window = std::make_unique<HeadlessWindow>(*this, spec, kFirstPlacement);
  // A later window may get a destroyed one's address but not its serial, which is why queued
  // events go by the serial.
  window->serial_ = ++lastSerial_;
  // The list does not own the window; the caller does, and the window's destructor removes the
  // entry.
  windows_.push_back(window.get());
  return window;
}

void HeadlessDriver::forget(HeadlessWindow* window) { std::erase(windows_, window); }

void HeadlessDriver::post(std::function<void()> event) {
  {
    std::lock_guard lock(guard_);
    events_.push_back(std::move(event));
  }
  arrived_.notify_all();
}

void HeadlessDriver::postTo(const HeadlessWindow& window, std::function<void(HeadlessWindow&)> event) {
  // Captures the serial, not the window, which may be gone by the time the event runs; the event
  // is then dropped.
  post([this, serial = window.serial_, event = std::move(event)] {
    for (HeadlessWindow* live : windows_)
      if (live->serial_ == serial) return event(*live);
  });
}

bool HeadlessDriver::pending() {
  std::lock_guard lock(guard_);
  return woken_ || !events_.empty();
}

void HeadlessDriver::iterate(bool block) {
  std::deque<std::function<void()>> batch;
  {
    std::unique_lock lock(guard_);
    // The condition is tested before sleeping, so a wake-up or event that came earlier is not
    // missed.
    if (block && !arrived_.wait_for(lock, kLongestWait, [this] { return woken_ || !events_.empty(); }))
      throw std::runtime_error("headless gui driver: the loop waited a minute for input that never came");
    woken_ = false;
    // Takes the whole queue and releases the lock before running it, so handlers can post without
    // deadlock; what they post waits for the next iterate.
    batch.swap(events_);
  }
  for (auto& event : batch) event();
}

void HeadlessDriver::wakeUp() {
  {
    std::lock_guard lock(guard_);
    woken_ = true;
  }
  arrived_.notify_all();
}

// A modal operation's own loop: the test's hook, then what waits, as a
// nested loop would deliver it. A box that the hook itself shows does not
// run the hook again.
void HeadlessDriver::runModal() {
  if (whileModal_ && !inModalHook_) {
    inModalHook_ = true;
    try {
      whileModal_();
    } catch (...) {
      // Cleared on an exception as well, or later dialogs would skip the hook.
      inModalHook_ = false;
      throw;
    }
    inModalHook_ = false;
  }
  if (pending()) iterate(false);
}

int HeadlessDriver::messageBox(DriverWindow* owner, const std::string& text, const std::string& caption) {
  // Recorded before the loop runs, so that the hook can already look at this box.
  messageBoxes_.push_back({text, caption, owner});
  runModal();
  return IDOK;
}

int HeadlessDriver::runDialog(DriverWindow* owner, const resources::Dialog& dialog) {
  dialogs_.push_back({dialog.id, dialog.caption, owner});
  runModal();
  // Looked at only after the loop, so the hook may still queue the answer; with none queued the
  // dialog counts as cancelled.
  if (dialogAnswers_.empty()) return IDCANCEL;
  DialogAnswer answer = std::move(dialogAnswers_.front());
  dialogAnswers_.pop_front();
  const int result = answer(dialog);
  // IDCANCEL needs no button.
  if (result != IDCANCEL && !dialogHasButton(dialog, result))
    throw std::invalid_argument("dialog " + std::to_string(dialog.id) + " has no button " + std::to_string(result));
  return result;
}

std::optional<std::string> HeadlessDriver::chooseFile(DriverWindow* owner, const FileDialogSpec& spec) {
  fileDialogs_.push_back({spec, owner});
  runModal();
  // A refused path uses up its answer and the next one is tried, as if the chooser had stayed
  // open. An empty answer cancels at once and leaves the rest for later dialogs.
  while (!fileAnswers_.empty()) {
    FileAnswer answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    std::optional<std::string> typed = answer(spec);
    if (!typed) return std::nullopt;
    // Made absolute against the current directory and tidied by text alone: "/a/b/../c" becomes
    // "/a/c".
    const std::filesystem::path path = std::filesystem::absolute(*typed).lexically_normal();
    if (acceptable(path, spec)) return path.string();
  }
  return std::nullopt;
}

HeadlessDriver& select() {
  selectDriver("headless");
  // The cast to a reference throws std::bad_cast if the current driver is of another type.
  return dynamic_cast<HeadlessDriver&>(currentDriver());
}

}  // namespace headless

std::unique_ptr<Driver> makeHeadlessDriver() { return std::make_unique<headless::HeadlessDriver>(); }

}  // namespace platform::gui
