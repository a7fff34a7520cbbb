// Cost of the blits a presentation pass makes, in ns per destination pixel,
// each beside a memcpy of the destination's bytes timed in the same rounds:
// the player's picture stretched into the back surface, copied unscaled,
// and the back surface scanned out into a window, at 16 and 32 bits.
// Usage: bench_ddraw_blits [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddraw.h"
#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/windows.h"
#include "tools/bench/common/command_line.h"
#include "tools/bench/common/median.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;

void check(HRESULT result, const char* what) {
  if (result != DD_OK) throw std::runtime_error(std::string(what) + " failed");
}

// Keeps the compiler from dropping a copy nobody reads.
void touch(void* p) { asm volatile("" : : "r"(p) : "memory"); }

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Seconds for `repeats` calls.
double timed(const std::function<void()>& call, int repeats) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) call();
  return seconds(std::chrono::steady_clock::now() - start);
}

using bench::median;

struct Figures {
  double nsPerPixel;
  double memcpyNsPerPixel;
  double ratio;
};

// Rounds alternate the operation and the memcpy, so that both see the same
// load on a shared machine; the medians are reported.
Figures measure(const std::function<void()>& operation, std::size_t bytes, int rounds) {
  // One block, the copy's two ends half a page apart: buffers that start
  // at the same offset in their pages slow memcpy down several times.
  std::vector<unsigned char> block(2 * bytes + 4096, 0x5A);
  unsigned char* const from = block.data();
  unsigned char* const to = block.data() + bytes + 2048;
  const auto copy = [&] {
    std::memcpy(to, from, bytes);
    touch(to);
  };
  operation();
  copy();
  // About 20 ms of work per timing.
  const int repeats = std::max(1, int(0.02 / std::max(timed(operation, 3) / 3, 1e-9)));
  std::vector<double> ops, copies, ratios;
  for (int r = 0; r < rounds; ++r) {
    const double op = timed(operation, repeats), mem = timed(copy, repeats);
    ops.push_back(op);
    copies.push_back(mem);
    ratios.push_back(op / mem);
  }
  const double pixels = double(kWidth) * kHeight * repeats;
  return Figures{median(ops) * 1e9 / pixels, median(copies) * 1e9 / pixels, median(ratios)};
}

struct Release {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using Ref = std::unique_ptr<T, Release>;

Ref<IDirectDrawSurface> offscreen(IDirectDraw* directDraw, DWORD width, DWORD height) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  desc.dwWidth = width;
  desc.dwHeight = height;
  LPDIRECTDRAWSURFACE surface = nullptr;
  check(directDraw->CreateSurface(&desc, &surface, nullptr), "CreateSurface");
  // Varied pixels, so that no step can take a short cut.
  check(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), "Lock");
  auto* bytes = static_cast<unsigned char*>(desc.lpSurface);
  for (std::size_t i = 0; i < std::size_t(desc.lPitch) * height; ++i)
    bytes[i] = (unsigned char)(i * 31 + i / 977);
  check(surface->Unlock(nullptr), "Unlock");
  return Ref<IDirectDrawSurface>(surface);
}

// The same size with every byte inverted: blits alternate between the two,
// since a blit of an unchanged surface to where it already lies is skipped.
Ref<IDirectDrawSurface> inverted(IDirectDraw* directDraw, IDirectDrawSurface* of) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  check(of->GetSurfaceDesc(&desc), "GetSurfaceDesc");
  auto copy = offscreen(directDraw, desc.dwWidth, desc.dwHeight);
  check(copy->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), "Lock");
  auto* bytes = static_cast<unsigned char*>(desc.lpSurface);
  for (std::size_t i = 0; i < std::size_t(desc.lPitch) * desc.dwHeight; ++i) bytes[i] ^= 0xFF;
  check(copy->Unlock(nullptr), "Unlock");
  return copy;
}

// Calls op with the first surface, then the second, in turns.
std::function<void()> inTurns(IDirectDrawSurface* first, IDirectDrawSurface* second,
                              std::function<void(IDirectDrawSurface*)> op) {
  return [=, turn = false]() mutable {
    turn = !turn;
    op(turn ? first : second);
  };
}

// aim: the ratio to stay within, or 0 for none.
void report(const char* operation, int bits, const Figures& f, double aim) {
  const std::string aimText = aim > 0 ? std::to_string(aim).substr(0, 3) : "-";
  std::printf("%-34s %4d %10.3f %10.3f %8.2f %6s%s\n", operation, bits, f.nsPerPixel,
              f.memcpyNsPerPixel, f.ratio, aimText.c_str(),
              aim > 0 && f.ratio > aim ? "  (above the aim)" : "");
}

void run(const platform::gui::PixelFormat& format, int rounds) {
  auto& gui = platform::gui::headless::select();
  gui.setDisplayFormat(format);
  const int bytes = int(format.bitsPerPixel / 8);
  LPDIRECTDRAW raw = nullptr;
  check(DirectDrawCreate(nullptr, &raw, nullptr), "DirectDrawCreate");
  Ref<IDirectDraw> directDraw(raw);
  auto back = offscreen(directDraw.get(), kWidth, kHeight);
  const std::size_t backBytes = std::size_t(kWidth) * kHeight * bytes;

  for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}}) {
    auto picture = offscreen(directDraw.get(), DWORD(w), DWORD(h));
    auto otherPicture = inverted(directDraw.get(), picture.get());
    RECT whole{0, 0, kWidth, kHeight};
    const std::string name =
        "Blt stretch " + std::to_string(w) + "x" + std::to_string(h) + " -> 512x384";
    report(name.c_str(), int(format.bitsPerPixel),
           measure(inTurns(picture.get(), otherPicture.get(),
                           [&](IDirectDrawSurface* from) {
                             back->Blt(&whole, from, nullptr, DDBLT_WAIT, nullptr);
                           }),
                   backBytes, rounds),
           3.0);
  }
  auto frame = offscreen(directDraw.get(), kWidth, kHeight);
  auto otherFrame = inverted(directDraw.get(), frame.get());
  report("BltFast 512x384", int(format.bitsPerPixel),
         measure(inTurns(frame.get(), otherFrame.get(),
                         [&](IDirectDrawSurface* from) {
                           back->BltFast(0, 0, from, nullptr, DDBLTFAST_WAIT);
                         }),
                 backBytes, rounds),
         1.5);

  platform::gui::WindowCreation creation;
  creation.visible = true;
  HWND window = platform::gui::createWindow(creation);
  platform::gui::placeWindow(window, 0, 0, kWidth, kHeight, true);
  check(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  LPDIRECTDRAWSURFACE primary = nullptr;
  check(directDraw->CreateSurface(&desc, &primary, nullptr), "CreateSurface");
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  check(directDraw->CreateClipper(0, &clipper, nullptr), "CreateClipper");
  check(clipper->SetHWnd(0, window), "SetHWnd");
  check(primary->SetClipper(clipper), "SetClipper");
  RECT onScreen{0, 0, kWidth, kHeight};
  // Two back surfaces in turns, so that every scan-out changes every
  // pixel. The window shows 0x00RRGGBB words: the memcpy moves as many bytes.
  auto otherBack = inverted(directDraw.get(), back.get());
  report("scan-out 512x384 to the window", int(format.bitsPerPixel),
         measure(inTurns(back.get(), otherBack.get(),
                         [&](IDirectDrawSurface* from) {
                           primary->Blt(&onScreen, from, nullptr, DDBLT_WAIT, nullptr);
                         }),
                 std::size_t(kWidth) * kHeight * 4, rounds),
         format.bitsPerPixel == 32 ? 1.5 : 0);
  // What an idle pass costs: the same unchanged picture again, per call.
  const int calls = 100000;
  const double unchanged = timed([&] { primary->Blt(&onScreen, back.get(), nullptr, DDBLT_WAIT, nullptr); },
                                 calls);
  std::printf("%-34s %4u %10.1f ns a call\n", "scan-out of an unchanged picture", format.bitsPerPixel,
              unchanged * 1e9 / calls);
  clipper->Release();
  primary->Release();
  directDraw.reset();
  platform::gui::destroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  CLI::App app{"The cost of a presentation pass's blits beside a memcpy", "bench_ddraw_blits"};
  bench::addCount(app, "rounds", rounds, "rounds of each blit");
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  unsetenv("AVISHOW_DISPLAY");  // the formats are chosen here
  std::printf("ns per destination pixel, medians of %d rounds; memcpy copies the destination's bytes\n",
              rounds);
  std::printf("%-34s %4s %10s %10s %8s %6s\n", "operation", "bits", "ns/pixel", "memcpy",
              "ratio", "aim");
  try {
    run(platform::gui::PixelFormat{16, 0xF800, 0x07E0, 0x001F}, rounds);
    run(platform::gui::PixelFormat{32, 0xFF0000, 0x00FF00, 0x0000FF}, rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ddraw_blits: %s\n", e.what());
    return 1;
  }
  return 0;
}
