// The drops and the platform's calls that read them.
#include "platform/gui/drops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/gui/windows.h"

namespace platform::gui {
namespace {

struct Drops {
  std::map<HDROP, std::vector<std::string>> waiting;
  std::uintptr_t lastHandle = 0x20000;
};

Drops& drops() {
  static Drops* const instance = new Drops;  // outlives every static object
  return *instance;
}

}  // namespace

HDROP keepDrop(std::vector<std::string> paths) {
  Drops& d = drops();
  // The counter only grows, so the first drop gets 0x20004, the next 0x20008, and a handle given
  // back stays unknown from then on.
  d.lastHandle += 4;
  const auto handle = reinterpret_cast<HDROP>(d.lastHandle);
  d.waiting.emplace(handle, std::move(paths));
  return handle;
}

// The result points into the map's own node, so keeping or giving back other drops leaves it
// valid; giving back this one ends it.
const std::vector<std::string>* droppedFiles(HDROP drop) {
  const auto found = drops().waiting.find(drop);
  return found == drops().waiting.end() ? nullptr : &found->second;
}

void giveBackDrop(HDROP drop) { drops().waiting.erase(drop); }

}  // namespace platform::gui

void DragAcceptFiles(HWND window, BOOL accept) {
  if (platform::gui::DriverWindow* native = platform::gui::driverWindowOf(window))
    native->acceptDrops(accept != FALSE);
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
  const std::vector<std::string>* files = platform::gui::droppedFiles(hDrop);
  if (!files) return 0;
  if (iFile == 0xFFFFFFFFu) return UINT(files->size());
  if (iFile >= files->size()) return 0;
  const std::string& path = (*files)[iFile];
  // Without a buffer the answer is the path's length, terminator not counted, so a caller needs
  // one byte more than this.
  if (!lpszFile) return UINT(path.size());
  if (cch == 0) return 0;
  // A zero `cch` has returned by now, or `cch - 1` would wrap to a huge count. With a path of 9
  // bytes and `cch` 5, 4 bytes are copied, the terminator goes to index 4 and 4 is returned.
  const std::size_t copied = std::min<std::size_t>(path.size(), cch - 1);
  std::memcpy(lpszFile, path.data(), copied);
  lpszFile[copied] = '\0';
  return UINT(copied);
}

void DragFinish(HDROP hDrop) { platform::gui::giveBackDrop(hDrop); }
