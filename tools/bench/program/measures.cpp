/*
 * Reads a process's CPU time, memory and threads from /proc, polls an X server for windows and
 * pixels, and records sound to tell when clicks played. The process and screen queries run on the
 * caller's thread. The sound capture instead starts a parec child, whose output a reader thread
 * gathers as samples and block arrival times. clicks() later turns those into clock times, under
 * the mutex that the reader takes to add them.
 */
#include "tools/bench/program/measures.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

ProcessFigures processFigures(pid_t pid) {
  ProcessFigures figures;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command, which may hold spaces, in parentheses.
  const auto close = text.rfind(')');
  // A process that is gone leaves the text empty, and the figures stay zero.
  if (close == std::string::npos) return figures;
  // Skipping the parenthesis and a space lands on field 3, where the count starts. Fields 14 and
  // 15 are user and system time in clock ticks: 250 + 50 ticks at 100 a second make 3 s.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) user = std::atof(field.c_str());
    if (i == 15) {
      system = std::atof(field.c_str());
      break;
    }
  }
  figures.cpuSeconds = (user + system) / double(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel gives this in kB, so 20480 becomes 20 MiB.
    if (line.rfind("VmHWM:", 0) == 0) figures.peakMiB = std::atof(line.c_str() + 6) / 1024;
    if (line.rfind("Threads:", 0) == 0) figures.threads = std::atoi(line.c_str() + 8);
  }
  return figures;
}

ScreenWatch::ScreenWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
  if (!x_) throw std::runtime_error("cannot connect to " + display);
  pidAtom_ = XInternAtom(x_, "_NET_WM_PID", False);
}

ScreenWatch::~ScreenWatch() { XCloseDisplay(x_); }

bool ScreenWatch::viewable(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(x_, window, &attributes) && attributes.map_state == IsViewable;
}

// Looks only at direct children of the root, so a window reparented into a window manager's frame
// is not found. Place and size are compared first, which saves asking for the property of windows
// that cannot match.
bool ScreenWatch::hasWindow(pid_t pid, const xsession::Rect& at) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
    if (a.x != at.x || a.y != at.y || a.width != at.width || a.height != at.height) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, children[i], pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &left, &data) == Success &&
        data) {
      // Xlib hands over 32-bit properties as an array of long, even where long has 64 bits, hence
      // the cast.
      found = items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
    }
  }
  if (children) XFree(children);
  return found;
}

// Row by row as 0xRRGGBB, whatever the server's depth; empty if the grab gives no image.
std::vector<std::uint32_t> ScreenWatch::pixels(const xsession::Rect& area) {
  std::vector<std::uint32_t> out;
  XImage* shot = XGetImage(x_, DefaultRootWindow(x_), area.x, area.y, unsigned(area.width),
                           unsigned(area.height), AllPlanes, ZPixmap);
  if (!shot) return out;
  // Scales a channel of any width to 0..255: mask 0xF800 has shift 11 and maximum 31, so a value
  // of 16 becomes 131. The zero mask returns early because __builtin_ctzl is undefined for 0.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) return 0u;
    const int shift = __builtin_ctzl(mask);
    const unsigned long maximum = mask >> shift;
    return unsigned(((pixel & mask) >> shift) * 255 / maximum);
  };
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) {
      const unsigned long p = XGetPixel(shot, x, y);
      out.push_back(channel(p, shot->red_mask) << 16 | channel(p, shot->green_mask) << 8 |
                    channel(p, shot->blue_mask));
    }
  XDestroyImage(shot);
  return out;
}

// Each channel may reach 23, so 0x171717 still passes and 0x181818 does not.
bool black(std::uint32_t xrgb) {
  return (xrgb >> 16 & 0xFF) < 24 && (xrgb >> 8 & 0xFF) < 24 && (xrgb & 0xFF) < 24;
}

// Each channel must be at least 201, so slightly dimmed white passes too.
bool white(std::uint32_t xrgb) {
  return (xrgb >> 16 & 0xFF) > 200 && (xrgb >> 8 & 0xFF) > 200 && (xrgb & 0xFF) > 200;
}

SoundCapture::SoundCapture(const std::string& source, int rate) : rate_(rate) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  const std::string device = "--device=" + source, rateArg = "--rate=" + std::to_string(rate);
  const char* argv[] = {"parec", device.c_str(), "--format=s16le", rateArg.c_str(), "--channels=1",
                        "--latency-msec=5", "--raw", nullptr};
  const int failed = posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy of the write end left open, read() would never see the end of the output once
  // parec exits.
  close(pipeEnds[1]);
  if (failed) {
    close(pipeEnds[0]);
    throw std::runtime_error("cannot start parec");
  }
  output_ = pipeEnds[0];
  // Started last, since the thread uses output_ at once.
  reader_ = std::thread([this] { read(); });
}

// The order matters: ending parec closes its end of the pipe, which wakes a reader blocked in
// read(). Only after the join can the descriptor be closed, and waitpid then reaps the child.
SoundCapture::~SoundCapture() {
  stop_ = true;
  kill(pid_, SIGTERM);
  reader_.join();
  close(output_);
  waitpid(pid_, nullptr, 0);
}

void SoundCapture::read() {
  std::vector<std::int16_t> block(4096);
  while (!stop_) {
    // Blocks without holding the mutex, so clicks() can run while no sound arrives.
    const ssize_t got = ::read(output_, block.data(), block.size() * sizeof(std::int16_t));
    if (got <= 0) return;
    const auto arrived = Clock::now();
    std::lock_guard lock(mutex_);
    const std::size_t before = samples_.size();
    samples_.insert(samples_.end(), block.begin(), block.begin() + got / 2);
    // The sink renders a block ahead of its clock and hands the block over
    // at once, so a block's first sample plays as it arrives. A full read
    // may have cut a block, so it says nothing.
    if (std::size_t(got) == block.size() * sizeof(std::int16_t)) continue;
    // The length of sound before this block. At 48000 Hz, 96000 earlier samples are 2 s, so the
    // recording began 2 s before this arrival, or earlier if the block was delayed.
    const auto recorded =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(before) / rate_));
    arrivals_.push_back({before, arrived - recorded});
  }
}

// From the blocks that arrived within a second of the sample: the sink's
// clock may be off the system's by a few hundred parts per million, which
// over a minute of recording would move a start taken from all blocks.
Clock::time_point SoundCapture::timeOf(std::size_t sample) const {
  const std::size_t near = std::size_t(rate_);
  std::optional<Clock::time_point> start;
  for (const Arrival& arrival : arrivals_) {
    // Written as sums because the counts are unsigned and a difference could wrap.
    if (arrival.samples + near < sample || arrival.samples > sample + near) continue;
    // Delay only moves an estimate later, so the earliest one is the closest.
    if (!start || arrival.start < *start) start = arrival.start;
  }
  if (!start) throw std::runtime_error("the sound capture fell behind the sink");
  return *start + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(double(sample) / rate_));
}

std::vector<Clock::time_point> SoundCapture::clicks() {
  // Held across the timeOf calls, which read arrivals_ without locking; the mutex is not
  // recursive, so timeOf must not take it.
  std::lock_guard lock(mutex_);
  std::vector<Clock::time_point> at;
  const std::size_t quiet = std::size_t(rate_) / 5;
  std::size_t lastLoud = 0;
  bool heardAny = false;
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    if (std::abs(int(samples_[i])) < 8000) continue;
    // The gap runs from the last loud sample, not from the click's start, so a long sound counts
    // once. At 48000 Hz quiet is 9600: after a loud sample 1500, one at 11100 continues the click
    // and one at 11101 begins another.
    if (!heardAny || i - lastLoud > quiet) at.push_back(timeOf(i));
    heardAny = true;
    lastLoud = i;
  }
  return at;
}

}  // namespace bench
