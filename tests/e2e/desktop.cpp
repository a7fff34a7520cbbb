#include "tests/e2e/desktop.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace e2e {
namespace {

using xsession::Image;
using xsession::Rect;

constexpr int kWidth = kWindowWidth;
constexpr int kHeight = kWindowHeight;

std::filesystem::path artifactsFor(const std::string& name) {
  return std::filesystem::path(AVISHOW_ARTIFACTS) / name;
}

// The folder holds what the last run left, and nothing older.
std::filesystem::path freshArtifacts(const std::string& name) {
  std::filesystem::remove_all(artifactsFor(name));
  return artifactsFor(name);
}

// The program's environment on this desktop. SDL picks its sound backend
// as on any desktop, so a choice made for other tests must not reach it.
// In a sanitizer build a leak's stack is unwound in full, through GLib,
// which keeps no frame pointers, to the callers that suppressions name.
std::vector<std::string> programEnvironment(const xsession::Session& session,
                                            const xsession::SoundServer& sound) {
  std::vector<std::string> environment = session.environment({sound.clientVariable()});
  std::erase_if(environment, [](const std::string& entry) {
    return entry.rfind("SDL_AUDIODRIVER=", 0) == 0 || entry.rfind("AUDIODEV=", 0) == 0;
  });
  for (std::string& entry : environment) {
    if (entry.rfind("LSAN_OPTIONS=", 0) == 0) entry += ":fast_unwind_on_malloc=0:malloc_context_size=64";
  }
  return environment;
}

// A box as GTK draws it: more than one colour, most of it its background.
// A box mapped but not yet drawn shows what lay under it, which may be a
// picture of many colours that stays still while the modal box holds the
// program's presents back.
bool looksLikeABox(const Image& look) {
  if (look.xrgb.empty()) return false;
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (std::uint32_t pixel : look.xrgb) ++counts[pixel];
  std::size_t background = 0;
  for (const auto& [pixel, count] : counts) background = std::max(background, count);
  return counts.size() > 1 && 2 * background > look.xrgb.size();
}

}  // namespace

Desktop::Desktop(const DesktopOptions& options)
    : session_({.width = options.screenWidth,
                .height = options.screenHeight,
                .depth = options.depth,
                .windowManager = options.windowManager,
                .artifacts = freshArtifacts(options.name)}),
      sound_(artifactsFor(options.name), session_.timeout()) {
  std::vector<std::string> argv{AVISHOW_PROGRAM};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  program_ = std::make_unique<xsession::Process>(xsession::ProcessSpec{
      argv, programEnvironment(session_, sound_), false, session_.artifacts() / "avishow.log", -1, -1,
      files_.path()});
  // The main window has no title, unlike the boxes the program may show at once.
  const auto window = session_.waitForWindow(program_->pid(), "^$");
  if (!window) throw std::runtime_error("no avishow window appeared; see avishow.log");
  window_ = *window;
  // A window manager puts its frame at the origin, the window inside it.
  if (!xsession::eventually(
          [&] {
            const xsession::FrameExtents frame = session_.frameExtents(window_);
            area_ = session_.windowRect(window_);
            return area_ == Rect{frame.left, frame.top, kWidth, kHeight};
          },
          session_.timeout())) {
    throw std::runtime_error("the window never took its place at the origin");
  }
  measureDrawingArea();
}

Desktop::~Desktop() = default;

// Before anything is stretched over it, the back surface shows the same
// colour down its right edge below the light menu bar (a picture at its
// natural size, from a file on the command line, lies further left); a few
// passes must have presented it.
void Desktop::measureDrawingArea() {
  const bool found = xsession::eventually(
      [&] {
        const Image shown = screen();
        backColour_ = shown.at(kWidth - 1, kHeight - 1);
        int y = kHeight - 1;
        while (y > 0 && shown.at(kWidth - 1, y - 1) == backColour_) --y;
        pictureTop_ = y;
        return y > 10 && y < 100 && !xsession::dark(shown.at(kWidth - 1, 0));
      },
      session_.timeout());
  if (!found) throw std::runtime_error("no menu bar over a uniform drawing area");
}

Image Desktop::screen() const { return session_.capture(area_); }

std::filesystem::path Desktop::shot(const std::string& name, bool wholeScreen) const {
  return session_.save(wholeScreen ? session_.capture() : screen(), name);
}

void Desktop::press(const std::vector<std::string>& keys) const {
  session_.focus(window_);
  session_.key(keys);
}

void Desktop::clickMenu(int n) const {
  const Image bar = session_.capture(Rect{area_.x, area_.y, kWidth, pictureTop_});
  const std::vector<xsession::Span> words = xsession::wordsIn(bar, 0, pictureTop_, 6);
  if (words.size() != 4) {
    throw std::runtime_error("the menu bar shows " + std::to_string(words.size()) +
                             " entries, not 4");
  }
  const xsession::Span& word = words[std::size_t(n)];
  session_.click(area_.x + (word.begin + word.end) / 2, area_.y + pictureTop_ / 2);
}

std::vector<Window> Desktop::windowsTitled(const std::string& title) const {
  std::vector<Window> shown = session_.visibleWindows(program_->pid(), "^" + title + "$");
  std::erase_if(shown, [&](Window window) { return !session_.onScreen(session_.windowRect(window)); });
  return shown;
}

Window Desktop::waitForTitled(const std::string& title) const {
  std::vector<Window> found;
  if (!xsession::eventually([&] { return !(found = windowsTitled(title)).empty(); }, session_.timeout())) {
    std::ostringstream why;
    why << "no window titled \"" << title << "\" appeared on the screen";
    for (Window window : session_.visibleWindows(program_->pid(), "^" + title + "$")) {
      const Rect r = session_.windowRect(window);
      why << "; one off it: " << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
    }
    throw std::runtime_error(why.str());
  }
  return found.front();
}

void Desktop::closeWith(Window window, const std::vector<std::string>& keys) const {
  session_.focus(window);
  session_.key(keys);
  waitUntilGone(window, "the dialog stayed after " + keys.back());
}

void Desktop::waitUntilGone(Window window, const std::string& what) const {
  if (!session_.waitForWindowGone(window)) {
    throw std::runtime_error(what + ": " + shot("dialog-stayed", true).string());
  }
}

void Desktop::openFile(const std::filesystem::path& path, const std::string& shotName) const {
  if (path.parent_path() != files_.path()) {
    throw std::invalid_argument("not in the program's working folder: " + path.string());
  }
  // A whole path would have the location field complete each folder on the
  // way, and a busy one such as /tmp makes it lag far behind the keys.
  waitUntilGone(typeIntoOpen(path.filename().string(), shotName), "the dialog stayed after Return");
}

Window Desktop::typeIntoOpen(const std::string& typed, const std::string& shotName) const {
  press({"alt+f", "o"});
  const Window dialog = waitForTitled("Open");
  session_.focus(dialog);
  session_.key({"ctrl+l"});
  session_.type(typed);
  if (!shotName.empty()) shot(shotName, true);
  session_.key({"Return"});
  return dialog;
}

void Desktop::cancelOpen() const {
  press({"alt+f", "o"});
  closeWith(waitForTitled("Open"), {"Escape"});
}

Window Desktop::waitForBox(const std::string& title) const {
  const Window box = waitForTitled(title);
  // Drawn: like a box, and the same in two looks a frame apart.
  const bool drawn = xsession::eventually(
      [&] {
        const Image first = look(box);
        std::this_thread::sleep_for(xsession::Milliseconds(50));
        const Image second = look(box);
        return first.xrgb == second.xrgb && looksLikeABox(first);
      },
      session_.timeout());
  if (!drawn) throw std::runtime_error("the box titled \"" + title + "\" never drew itself");
  return box;
}

Image Desktop::look(Window box) const {
  const Rect area = session_.windowRect(box);
  if (area.width <= 0 || area.height <= 0) return {};
  return session_.capture(area);
}

void Desktop::closeWithReturn(Window box, const std::string& shotName) const {
  shot(shotName);
  closeWith(box, {"Return"});
}

std::optional<int> Desktop::exit() const {
  press({"alt+f", "x"});
  return program_->waitForExit(session_.timeout());
}

}  // namespace e2e
