// The gui driver for tests: windows in memory with real pixels, a display
// whose format, size and menu bar a test sets, scripted answers for every
// modal operation, a record of everything shown, and input injected as a
// person would give it. No display is needed.
//
// A test picks it before it creates anything: `auto& gui = headless::select();`.
// Input (chooseCommand, pressKey, dropFiles, pressCloseButton, moveTo, post)
// is queued and reaches the window system at the loop's next iteration, as
// a native event would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui_driver.h"

namespace platform::gui {

std::unique_ptr<Driver> makeHeadlessDriver();

namespace headless {

class HeadlessDriver;
class SharedPixels;

class HeadlessWindow final : public DriverWindow {
 public:
  HeadlessWindow(HeadlessDriver& driver, const WindowSpec& spec, RECT outer);
  ~HeadlessWindow() override;

  RECT outerRect() const override { return outer_; }
  int menuBarHeight() const override;
  void place(int x, int y, int width, int height, bool show) override;
  void show() override { visible_ = true; }
  // Shown and not minimised.
  bool visible() const override { return visible_ && !minimized_; }
  void invalidate() override;
  // Memory that the display reads as an X server reads a shared segment,
  // when the driver offers it (setSharedPixels); else none.
  std::shared_ptr<PixelMemory> sharedPixels(int width, int height) override;
  void acceptDrops(bool accept) override { acceptsDrops_ = accept; }

  const resources::Menu* menu() const { return spec_.menu; }
  const resources::Accelerators* accelerators() const { return spec_.accelerators; }
  bool acceptsDrops() const { return acceptsDrops_; }
  const resources::Icon* icon() const { return spec_.icon; }
  int invalidations() const { return invalidations_; }
  // Pictures whose words changed while the display was still reading them
  // from the memory it offered last.
  int tornReads() const;
  // What was asked to be repainted since the last call: the drawing area,
  // at the largest it was meanwhile; empty when nothing was.
  RECT takeInvalidated();
  // What the drawing area shows: the window's pixels.
  const WindowPixels& pixels() const { return *spec_.pixels; }
  std::uint32_t pixel(int x, int y) const;  // std::out_of_range outside the area
  // The drawing area as a binary PPM; std::runtime_error when it cannot be written.
  void writePpm(const std::string& path) const;

  // A person picks a menu item; std::invalid_argument for an id the menu lacks.
  void chooseCommand(UINT id);
  // A person presses a key (a virtual-key code) with modifiers (FSHIFT,
  // FCONTROL, FALT): the command of the window's accelerator for it, as its
  // menu item would choose it; nothing for a key that has none.
  void pressKey(BYTE modifiers, WORD key);
  // A file manager drops files on the window: taken if the window accepts
  // drops when the drop arrives, else refused (see refusedDrops). No paths
  // stand for a drop of something other than files, which is refused.
  void dropFiles(std::vector<std::string> paths);
  int refusedDrops() const { return refusedDrops_; }
  void pressCloseButton();
  // The window manager moves the window.
  void moveTo(int x, int y);
  // The window manager minimises the window, or brings it back, which
  // repaints the drawing area from the pixels.
  void setMinimized(bool minimized);

 private:
  friend class HeadlessDriver;
  HeadlessDriver& driver_;
  WindowSpec spec_;
  RECT outer_;
  bool visible_;
  bool minimized_ = false;
  bool acceptsDrops_ = false;
  int refusedDrops_ = 0;
  int invalidations_ = 0;
  RECT invalidated_{0, 0, 0, 0};
  std::shared_ptr<SharedPixels> shared_;  // offered last
  std::uint64_t serial_ = 0;  // set by the driver; names the window in queued events
};

struct MessageBoxShown {
  std::string text;
  std::string caption;
  const DriverWindow* owner;
};

struct DialogShown {
  UINT id;
  std::string caption;
  const DriverWindow* owner;
};

struct FileDialogShown {
  FileDialogSpec spec;
  const DriverWindow* owner;
};

using DialogAnswer = std::function<int(const resources::Dialog&)>;
using FileAnswer = std::function<std::optional<std::string>(const FileDialogSpec&)>;

class HeadlessDriver final : public Driver {
 public:
  // Settings, made before anything is created.
  void setDisplayAvailable(bool available) { displayAvailable_ = available; }
  void setDisplayFormat(const PixelFormat& format) { format_ = format; }
  void setScreenSize(int width, int height);
  void setMenuBarHeight(int height) { menuBarHeight_ = height; }
  // Windows keep their pixels in memory of the driver's, which the display
  // reads from each invalidate until the next wait for it (awaitRead).
  void setSharedPixels(bool shared) { sharedPixels_ = shared; }
  // The next `count` windows cannot be created.
  void failWindowCreation(int count = 1) { failingWindows_ = count; }

  // Answers, used in order. A dialog with no answer left is cancelled (as
  // with Escape), and so is a file dialog. A dialog's answer is IDCANCEL or
  // the id of one of its push buttons. A file dialog refuses a path that
  // its flags rule out and takes the next answer, as a person tries again.
  void answerDialog(int result);
  void answerDialog(DialogAnswer answer) { dialogAnswers_.push_back(std::move(answer)); }
  void answerFileDialog(std::optional<std::string> path);
  void answerFileDialog(FileAnswer answer) { fileAnswers_.push_back(std::move(answer)); }
  // Runs inside every modal operation while it is up, before it answers.
  void whileModal(std::function<void()> hook) { whileModal_ = std::move(hook); }

  // Everything shown, in order.
  const std::vector<MessageBoxShown>& messageBoxes() const { return messageBoxes_; }
  const std::vector<DialogShown>& dialogs() const { return dialogs_; }
  const std::vector<FileDialogShown>& fileDialogs() const { return fileDialogs_; }

  // The live windows, oldest first; the window of a handle (std::invalid_argument if none).
  const std::vector<HeadlessWindow*>& windows() const { return windows_; }
  HeadlessWindow& window(HWND handle) const;

  // Queues an event; any thread. It runs on the UI thread inside iterate.
  void post(std::function<void()> event);

  // The driver's operations.
  const char* name() const override { return "headless"; }
  bool open() override { return displayAvailable_; }
  PixelFormat displayFormat() const override { return format_; }
  int screenWidth() const override { return screenWidth_; }
  int screenHeight() const override { return screenHeight_; }
  int menuBarHeight() const override { return menuBarHeight_; }
  std::unique_ptr<DriverWindow> createWindow(const WindowSpec& spec) override;
  bool pending() override;
  void iterate(bool block) override;
  void wakeUp() override;
  int messageBox(DriverWindow* owner, const std::string& text, const std::string& caption) override;
  int runDialog(DriverWindow* owner, const resources::Dialog& dialog) override;
  std::optional<std::string> chooseFile(DriverWindow* owner, const FileDialogSpec& spec) override;

 private:
  friend class HeadlessWindow;
  void forget(HeadlessWindow* window);
  // Queues an event for a window; dropped if the window is gone by then.
  void postTo(const HeadlessWindow& window, std::function<void(HeadlessWindow&)> event);
  void runModal();

  bool displayAvailable_ = true;
  PixelFormat format_;
  int screenWidth_ = 1024;
  int screenHeight_ = 768;
  int menuBarHeight_ = 22;
  bool sharedPixels_ = false;
  int failingWindows_ = 0;

  std::deque<DialogAnswer> dialogAnswers_;
  std::deque<FileAnswer> fileAnswers_;
  std::function<void()> whileModal_;
  bool inModalHook_ = false;
  std::vector<MessageBoxShown> messageBoxes_;
  std::vector<DialogShown> dialogs_;
  std::vector<FileDialogShown> fileDialogs_;

  std::vector<HeadlessWindow*> windows_;
  std::uint64_t lastSerial_ = 0;

  std::mutex guard_;  // the event queue and the wake-up, shared with other threads
  std::condition_variable arrived_;
  std::deque<std::function<void()>> events_;
  bool woken_ = false;
};

// Selects the headless driver, afresh, and returns it.
HeadlessDriver& select();

}  // namespace headless
}  // namespace platform::gui
