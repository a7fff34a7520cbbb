// The last stage of showing a picture: the window's pixels change, the
// drawing area is invalidated, and the picture reaches the X server, either
// at once through shared memory or by a GTK paint at the next frame; a
// round trip then waits until the server has drawn it. Under a fresh Xvfb
// of the given depth: the CPU that this process and the X server spend per
// picture (GTK paints at its frame clock's pace, so the time between paints
// is no cost), beside a memcpy of the same bytes.
//   bench_paint [DEPTH] [PICTURES]
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Before Xlib.h, whose Success macro would rename a CLI11 constant.
#include "tools/bench/common/command_line.h"

#include "platform/drivers/gui/gtk/gtk_window.h"
#include "platform/gui/display.h"
#include "platform/gui/windows.h"
#include "tests/xsession/session.h"
#include "tools/bench/common/median.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i >= 14) ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

using bench::median;

double ownCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

gboolean countPaint(GtkWidget*, cairo_t*, gpointer count) {
  ++*static_cast<int*>(count);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  int depth = 24;
  int paints = 300;
  CLI::App app{"The CPU a picture costs on its way to the X server", "bench_paint"};
  app.add_option("DEPTH", depth, "the X server's depth")->capture_default_str();
  bench::addCount(app, "PICTURES", paints, "pictures shown", 10);
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  xsession::Session session({.depth = depth, .artifacts = std::filesystem::temp_directory_path() / "bench-paint"});
  setenv("DISPLAY", session.display().c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  platform::gui::WindowCreation creation;
  creation.visible = true;
  HWND window = platform::gui::createWindow(creation);
  if (!window) {
    std::fprintf(stderr, "bench_paint: no window on %s\n", session.display().c_str());
    return 1;
  }
  platform::gui::placeWindow(window, 0, 0, 512, 384, true);
  auto* native = static_cast<platform::gui::gtk::GtkDriverWindow*>(platform::gui::driverWindowOf(window));
  int painted = 0;
  g_signal_connect_after(native->native(), "draw", G_CALLBACK(countPaint), &painted);
  // Until the window is mapped and has painted once.
  const auto settle = Clock::now() + std::chrono::seconds(10);
  while ((painted == 0 || !platform::gui::drawingAreaOf(window)->visible()) && Clock::now() < settle)
    g_main_context_iteration(nullptr, FALSE);

  platform::gui::DrawingArea* area = platform::gui::drawingAreaOf(window);
  // One picture, until the server has drawn it.
  auto show = [&](int picture) {
    platform::gui::WindowPixels& pixels = area->pixels();
    pixels.prepareToChange();
    for (std::size_t p = 0; p < pixels.xrgb.size(); ++p) pixels.xrgb[p] = std::uint32_t(p * 2654435761u + picture);
    ++pixels.revision;
    const int before = painted;
    const double start = ownCpuSeconds();
    area->invalidate();
    if (!native->putsThroughSharedMemory())
      while (painted == before) g_main_context_iteration(nullptr, TRUE);
    gdk_display_sync(gdk_display_get_default());
    return (ownCpuSeconds() - start) * 1000;
  };
  show(0);  // the first picture, out of the count
  std::vector<double> copyMs;
  std::vector<std::uint32_t> copy(area->pixels().xrgb.size());
  const double serverBefore = cpuSeconds(session.serverPid());
  double ownMs = 0;
  for (int i = 0; i < paints; ++i) {
    ownMs += show(i + 1);
    const platform::gui::WindowPixels& pixels = area->pixels();
    const auto copyStart = Clock::now();
    std::memcpy(copy.data(), pixels.xrgb.data(), pixels.xrgb.size() * 4);
    asm volatile("" : : "r"(copy.data()) : "memory");
    copyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - copyStart).count());
  }
  const double serverMs = (cpuSeconds(session.serverPid()) - serverBefore) * 1000 / paints;
  std::printf("%s of the %dx%d drawing area at depth %d, %d pictures, CPU a picture: this process %.3f ms,"
              " X server %.3f ms, together %.1fx a memcpy of the pixels (%.3f ms)\n",
              native->putsThroughSharedMemory() ? "Shared-memory put" : "GTK paint", area->pixels().width,
              area->pixels().height, depth, paints, ownMs / paints, serverMs,
              (ownMs / paints + serverMs) / median(copyMs), median(copyMs));
  platform::gui::destroyWindow(window);
  return 0;
}
