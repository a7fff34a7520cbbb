// The contract between the window system core (platform/gui, platform/afx)
// and a gui driver (platform/drivers/gui/<name>/).
//
// Threads and locks: every operation is called on the UI thread, with no
// lock of the core held, except Driver::wakeUp, which any thread may call.
// Modal operations (messageBox, runDialog, chooseFile) run nested loops of
// their own and return when the user has answered; events that arrive
// meanwhile reach DriverEvents as usual. No operation may be left out; a
// driver that cannot do one reports failure as its result says.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "afxres.h"
#include "platform/gui/display.h"

namespace platform::gui {

class DriverWindow;

// What a driver reports back. Called on the UI thread from inside
// Driver::iterate or a modal loop.
class DriverEvents {
 public:
  virtual ~DriverEvents() = default;
  // A menu command was chosen, by mouse or keyboard; one choice, one call.
  virtual void commandChosen(UINT id) = 0;
  // The window manager's close button.
  virtual void closeRequested() = 0;
  // The window moved, was resized or mapped: its rectangles are new.
  virtual void geometryChanged() = 0;
  // Files were dropped on a window that accepts them: their paths, at least
  // one, in the order of the drop.
  virtual void filesDropped(std::vector<std::string> paths) = 0;
};

struct WindowSpec {
  const resources::Menu* menu = nullptr;  // null: no menu bar
  // Keys that choose commands, reported as the menu's choices are, and
  // shown beside the menu's items for the same commands; null: none.
  const resources::Accelerators* accelerators = nullptr;
  const resources::Icon* icon = nullptr;  // null: the default icon
  // Shown; a driver on a real screen holds it back until it is first
  // placed, so that it appears where and as large as it will stay.
  bool visible = false;
  // The drawing area shows these pixels (owned by the core, outliving the
  // window); when their size differs from the area's, the top-left part.
  const WindowPixels* pixels = nullptr;
  DriverEvents* events = nullptr;
};

// A top-level window: a menu bar above a drawing area, not resizable by the
// user, no title text. Destroying the object destroys the native window.
class DriverWindow {
 public:
  virtual ~DriverWindow() = default;
  // The outer rectangle, menu bar included, in screen coordinates, as the
  // window system last reported it: called in every idle pass, so it asks
  // the display nothing.
  virtual RECT outerRect() const = 0;
  virtual int menuBarHeight() const = 0;
  // Moves and sizes the outer rectangle; optionally shows the window.
  virtual void place(int x, int y, int width, int height, bool show) = 0;
  virtual void show() = 0;
  // Shown, mapped and not minimised: what is drawn can be seen.
  virtual bool visible() const = 0;
  // Show the pixels in the drawing area, whole: at once, or within one frame.
  virtual void invalidate() = 0;
  // Memory for drawing-area pixels of this size that the driver shows as
  // they lie, with no copy of its own; null when it has none to offer.
  virtual std::shared_ptr<PixelMemory> sharedPixels(int width, int height) = 0;
  // Whether files dropped on the window are taken (reported through
  // DriverEvents::filesDropped) or refused; refused until asked. A drop of
  // anything but local files is refused either way.
  virtual void acceptDrops(bool accept) = 0;
};

struct FileFilter {
  std::string description;            // "Video - Files (*.avi)"
  std::vector<std::string> patterns;  // "*.avi"; matched case-insensitively
};

struct FileDialogSpec {
  std::string title;  // "Open"
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // "avi": no dot, no wildcard
  std::string initialName;
  // The folder it starts in; empty, or one that does not exist: the working folder.
  std::string initialFolder;
  bool fileMustExist = false;
  bool pathMustExist = false;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual const char* name() const = 0;

  // Connects to the display; false when there is none. Called once.
  virtual bool open() = 0;
  virtual PixelFormat displayFormat() const = 0;
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  // The height of a one-line menu bar in the display's theme, measured
  // (not assumed): SM_CYMENU, asked before any window exists.
  virtual int menuBarHeight() const = 0;

  // Null when the window cannot be created.
  virtual std::unique_ptr<DriverWindow> createWindow(const WindowSpec& spec) = 0;

  // The event loop: whether an event waits; dispatch what waits, and when
  // `block`, first wait for one; wake a blocked iterate from any thread.
  virtual bool pending() = 0;
  virtual void iterate(bool block) = 0;
  virtual void wakeUp() = 0;

  // Modal: a box with the text, the caption and an OK button; returns IDOK.
  virtual int messageBox(DriverWindow* owner, const std::string& text,
                         const std::string& caption) = 0;
  // Modal: a dialog from its template, centred over its owner; IDOK or IDCANCEL.
  virtual int runDialog(DriverWindow* owner, const resources::Dialog& dialog) = 0;
  // Modal: the chosen file's full path, or nothing when cancelled. On a real
  // screen it opens no larger than about three quarters of the screen's
  // work area, so that its owner stays in sight.
  virtual std::optional<std::string> chooseFile(DriverWindow* owner,
                                                const FileDialogSpec& spec) = 0;
};

// The driver in use: `gtk` unless a test asked for another by name before
// anything was created. The core implements these over the table of drivers
// in platform/drivers/gui/table/ (the drivers themselves depend on the core).
// selectDriver throws std::invalid_argument for a name the table lacks and
// std::logic_error while windows exist; it starts the new driver afresh.
Driver& currentDriver();
void selectDriver(const std::string& name);

}  // namespace platform::gui
