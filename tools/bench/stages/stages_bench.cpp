// What each stage of playing a file costs per frame, beside its floor
// measured in the same rounds: the stream read, ICDecompress (decode and
// conversion) beside libavcodec's decode alone, UploadFrame (the flip),
// the blit into the back surface in Small and in Blown mode, and the scan-out
// into the window, each beside a memcpy of the bytes it moves. The player
// is the real one, on the headless display at 32 and at 16 bits.
// Then, per clip at 32 bits, what the pipeline beyond decoding (conversion,
// flip, blit and scan-out) costs per second of playback against decoding:
// when every idle pass (about 1000 / 21 a second) copies the picture, and
// when only new pictures are.
//   bench_stages [--rounds N] CLIP...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AviPlayer.h"
#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/windows.h"
#include "tools/bench/common/command_line.h"
#include "tools/bench/common/decode_floor.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 512;
constexpr int kHeight = 384;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_stages: %s\n", what.c_str());
  std::exit(1);
}

void check(HRESULT result, const char* what) {
  if (result != DD_OK) fail(std::string(what) + " failed");
}

struct Release {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using Ref = std::unique_ptr<T, Release>;

// The player with its insides open to the stages. It counts as playing
// (so that ReadFrame decodes) but runs no timer: the stages call it.
class StagePlayer : public CAviPlayer {
 public:
  StagePlayer(LPCSTR path, LPDIRECTDRAW directDraw) : CAviPlayer(path, directDraw, TRUE) {
    m_bPlaying = TRUE;
  }

  LONG frames() const { return m_nFrames; }
  double framesPerSecond() const { return m_nFramePeriod ? 1000.0 / m_nFramePeriod : 0; }
  // The stream read alone; the bytes read.
  LONG read(LONG frame) {
    LONG bytes = 0;
    if (AVIStreamRead(m_pVideoStream, frame, 1, m_pCompressed, LONG(m_nCompressedSize), &bytes,
                      nullptr) != AVIERR_OK)
      bytes = 0;
    return bytes;
  }
  // The read and ICDecompress, as a tick makes them.
  void readAndDecode(LONG frame) { ReadFrame(frame); }
  const BYTE* compressed() const { return m_pCompressed; }
  std::size_t pictureBytes() const { return std::size_t(m_nRowBytes) * std::size_t(height()); }
  LONG width() const { return m_rcFrame.right; }
  LONG height() const { return m_rcFrame.bottom; }
  // Unscaled into the target, as Small mode draws: BltFastTo without the upload.
  void bltFastOnly(IDirectDrawSurface* target) {
    target->BltFast(0, 0, m_pSurface, &m_rcFrame, DDBLTFAST_WAIT);
  }
  void bltOnly(IDirectDrawSurface* target) {
    RECT whole{0, 0, kWidth, kHeight};
    target->Blt(&whole, m_pSurface, &m_rcFrame, DDBLT_WAIT, nullptr);
  }
};

// Accumulates the time of one call.
struct Stopwatch {
  double ms = 0;
  template <typename Call>
  void time(Call call) {
    const auto start = Clock::now();
    call();
    ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

struct Stage {
  const char* name;
  const char* floorName;
  std::vector<double> ms, floorMs;  // per round, per frame
};

// Copies `bytes` bytes between two buffers half a page apart, as a floor.
class CopyFloor {
 public:
  explicit CopyFloor(std::size_t most) : block_(2 * most + 4096, 0x5A) {}
  void copy(const void* from, std::size_t bytes) {
    std::memcpy(block_.data() + 2048, from, bytes);
    bench::touch(block_.data());
  }
  void copy(std::size_t bytes) {
    std::memcpy(block_.data() + block_.size() / 2, block_.data(), bytes);
    bench::touch(block_.data());
  }

 private:
  std::vector<unsigned char> block_;
};

Ref<IDirectDrawSurface> surface(IDirectDraw* directDraw, DWORD caps, DWORD width, DWORD height) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | (width ? DDSD_WIDTH | DDSD_HEIGHT : 0);
  desc.ddsCaps.dwCaps = caps;
  desc.dwWidth = width;
  desc.dwHeight = height;
  LPDIRECTDRAWSURFACE made = nullptr;
  check(directDraw->CreateSurface(&desc, &made, nullptr), "CreateSurface");
  return Ref<IDirectDrawSurface>(made);
}

struct Pipeline {
  std::string clip;
  double everyPassMs, newOnlyMs, decodingMs;  // per second of playback
};
std::vector<Pipeline> pipelines_;

void run(const std::filesystem::path& clip, const platform::gui::PixelFormat& format, int rounds,
         double decodeAloneMs) {
  auto& gui = platform::gui::headless::select();
  gui.setDisplayFormat(format);
  LPDIRECTDRAW raw = nullptr;
  check(DirectDrawCreate(nullptr, &raw, nullptr), "DirectDrawCreate");
  Ref<IDirectDraw> directDraw(raw);
  platform::gui::WindowCreation creation;
  creation.visible = true;
  HWND window = platform::gui::createWindow(creation);
  platform::gui::placeWindow(window, 0, 0, kWidth, kHeight, true);
  check(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
  auto primary = surface(directDraw.get(), DDSCAPS_PRIMARYSURFACE, 0, 0);
  auto back = surface(directDraw.get(), DDSCAPS_OFFSCREENPLAIN, kWidth, kHeight);
  // The blits alone go into a second back surface: the same blit again of
  // an unchanged picture into one surface is skipped.
  auto otherBack = surface(directDraw.get(), DDSCAPS_OFFSCREENPLAIN, kWidth, kHeight);
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  check(directDraw->CreateClipper(0, &clipper, nullptr), "CreateClipper");
  clipper->SetHWnd(0, window);
  primary->SetClipper(clipper);
  clipper->Release();

  {
    StagePlayer player(clip.string().c_str(), directDraw.get());
    const std::size_t pixel = format.bitsPerPixel / 8;
    const std::size_t backBytes = std::size_t(kWidth) * kHeight * pixel;
    CopyFloor floor(std::max<std::size_t>(player.pictureBytes() + (std::size_t(1) << 20),
                                          std::size_t(kWidth) * kHeight * 4));
    Stage stages[] = {
        {"stream read", "memcpy", {}, {}},
        {"ICDecompress", "libavcodec", {}, {}},
        {"UploadFrame", "memcpy", {}, {}},
        {"BltFast Small", "memcpy", {}, {}},
        {"Blt Blown", "memcpy", {}, {}},
        {"scan-out", "memcpy", {}, {}},
    };
    const double frames = double(std::max(player.frames(), LONG(1)));
    RECT onScreen{0, 0, kWidth, kHeight};
    for (int round = 0; round < rounds; ++round) {
      Stopwatch read, readFloor, readAndDecode, uploadAndSmall, uploadFloor, small, smallFloor, blown,
          blownFloor, scanOut, scanOutFloor;
      const std::size_t frameBytes = std::size_t(player.width()) * std::size_t(player.height()) * pixel;
      for (LONG n = 0; n < player.frames(); ++n) {
        LONG bytes = 0;
        read.time([&] { bytes = player.read(n); });
        readFloor.time([&] { floor.copy(player.compressed(), std::size_t(bytes)); });
        readAndDecode.time([&] { player.readAndDecode(n); });
        // BltFastTo is UploadFrame and then BltFast: the upload is the difference.
        uploadAndSmall.time([&] { player.BltFastTo(0, 0, back.get()); });
        uploadFloor.time([&] { floor.copy(player.pictureBytes()); });
        small.time([&] { player.bltFastOnly(otherBack.get()); });
        smallFloor.time([&] { floor.copy(frameBytes); });
        blown.time([&] { player.bltOnly(otherBack.get()); });
        blownFloor.time([&] { floor.copy(backBytes); });
        scanOut.time([&] { primary->Blt(&onScreen, otherBack.get(), nullptr, DDBLT_WAIT, nullptr); });
        scanOutFloor.time([&] { floor.copy(std::size_t(kWidth) * kHeight * 4); });
      }
      Stopwatch decode{readAndDecode.ms - read.ms};
      Stopwatch upload{uploadAndSmall.ms - small.ms};
      const Stopwatch* pairs[][2] = {{&read, &readFloor},     {&decode, nullptr},
                                     {&upload, &uploadFloor}, {&small, &smallFloor},
                                     {&blown, &blownFloor},   {&scanOut, &scanOutFloor}};
      for (std::size_t i = 0; i < std::size(stages); ++i) {
        stages[i].ms.push_back(pairs[i][0]->ms / frames);
        stages[i].floorMs.push_back(pairs[i][1] ? pairs[i][1]->ms / frames : decodeAloneMs);
      }
    }
    for (const Stage& stage : stages) {
      const double ms = bench::median(stage.ms), floorMs = bench::median(stage.floorMs);
      std::printf("%-24s %4u  %-14s %9.3f  %-10s %9.3f  %6.2f\n", clip.stem().c_str(),
                  format.bitsPerPixel, stage.name, ms, stage.floorName, floorMs,
                  floorMs > 0 ? ms / floorMs : 0.0);
    }
    if (format.bitsPerPixel == 32) {
      // Per second of playback: a conversion for every frame; the upload,
      // the blit and the scan-out in every idle pass while each pass copies
      // the picture, or only for each new picture once only those are
      // copied (an unchanged picture's blit and scan-out are skipped).
      constexpr double kPassesPerSecond = 1000.0 / 21;
      const double conversion = std::max(0.0, bench::median(stages[1].ms) - decodeAloneMs);
      const double present =
          bench::median(stages[2].ms) + bench::median(stages[4].ms) + bench::median(stages[5].ms);
      const double fps = player.framesPerSecond();
      const double everyPass = fps * conversion + kPassesPerSecond * present;
      const double newOnly = fps * (conversion + present);
      const double decoding = fps * decodeAloneMs;
      pipelines_.push_back({clip.stem().string(), everyPass, newOnly, decoding});
    }
  }
  primary.reset();
  back.reset();
  otherBack.reset();
  directDraw.reset();
  platform::gui::destroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::filesystem::path> clips;
  CLI::App app{"What each stage of playing a file costs per frame, beside its floor", "bench_stages"};
  bench::addCount(app, "--rounds", rounds, "rounds of each stage");
  app.add_option("CLIP", clips, "AVI files")->required()->check(CLI::ExistingFile);
  if (const auto status = bench::readCommandLine(app, argc, argv)) return *status;
  unsetenv("AVISHOW_DISPLAY");  // the formats are chosen here
  AVIFileInit();
  std::printf("Stages per frame, medians of %d rounds, each beside its floor in the same rounds\n", rounds);
  std::printf("%-24s %4s  %-14s %9s  %-10s %9s  %6s\n", "clip", "bits", "stage", "ms/frame", "floor",
              "ms/frame", "ratio");
  for (const auto& clip : clips) {
    std::vector<double> alone;
    const vcmtest::VideoStream stream = vcmtest::readVideoStream(clip);
    for (int round = 0; round < rounds; ++round) alone.push_back(bench::decodeAloneMs(stream));
    for (const platform::gui::PixelFormat& format :
         {platform::gui::PixelFormat{32, 0xFF0000, 0x00FF00, 0x0000FF},
          platform::gui::PixelFormat{16, 0xF800, 0x07E0, 0x001F}}) {
      try {
        run(clip, format, rounds, bench::median(alone));
      } catch (const std::exception& e) {
        std::printf("%-24s %4u  failed: %s\n", clip.stem().c_str(), format.bitsPerPixel, e.what());
      }
    }
  }
  AVIFileExit();
  std::printf("\nPer second of playback at 32 bits, Blown: the pipeline beyond decoding (conversion, upload,\n"
              "blit, scan-out) when every pass copies the picture, and when only new pictures are copied,\n"
              "against decoding (libavcodec alone); aim at most 0.50\n");
  for (const Pipeline& p : pipelines_) {
    const double decoding = std::max(p.decodingMs, 1e-9);
    std::printf("%-24s every pass %6.1f ms/s (%6.2f)  new pictures only %6.1f ms/s (%6.2f)  decoding %6.1f ms/s\n",
                p.clip.c_str(), p.everyPassMs, p.everyPassMs / decoding, p.newOnlyMs, p.newOnlyMs / decoding,
                p.decodingMs);
  }
  return 0;
}
