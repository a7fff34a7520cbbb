/*
 * Plays one file against a headless display, with time moved by hand. The constructor selects the
 * driver and display format first, then creates DirectDraw, a back surface and DirectSound.
 * openAndPlay() hands these to ChoosePlayer(), advances the clock in steps with a blit after each,
 * stops the player and fills an Outcome, which summary() turns into the single line that callers
 * compare.
 */
#include "playback_rig.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include "PlayerChoice.h"
#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/win32/deferred_exception.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

namespace hostile {
namespace {

constexpr std::chrono::milliseconds kPresentPace{42};
constexpr LONG kBackWidth = 512;
constexpr LONG kBackHeight = 384;

using ddraw_test::Ref;
using ddraw_test::require;

// The exception must be rethrown to learn its type. The pointer must not be null, which the caller
// checks.
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace

// Any number is valid, as it wraps round the four formats: 5 gives 5 % 4 = 1, the 5-6-5 one. The
// table is static, so the reference stays good.
const platform::gui::PixelFormat& displayFormat(std::size_t n) {
  static const std::array<platform::gui::PixelFormat, 4> formats{{
      {32, 0xFF0000, 0x00FF00, 0x0000FF},
      {16, 0xF800, 0x07E0, 0x001F},
      {16, 0x7C00, 0x03E0, 0x001F},
      {24, 0xFF0000, 0x00FF00, 0x0000FF},
  }};
  return formats[n % formats.size()];
}

std::string Outcome::summary() const {
  // Comes before the player check, so that an error in a tick is not hidden by a player that
  // opened well.
  if (!timerError.empty()) return "a tick threw: " + timerError;
  if (!player) return failure;
  if (withSound) return "sound and video";
  return "video only: " + soundFailure;
}

bool isSystemMessage(const std::string& text) {
  return text == "AVI-File not found" || text == "AVI Init failed";
}

// Members are destroyed in reverse order, so the surface goes before the DirectDraw object that
// made it.
struct PlaybackRig::Devices {
  Ref<IDirectDraw> directDraw;
  Ref<IDirectDrawSurface> backSurface;
  Ref<IDirectSound> directSound;
};

PlaybackRig::PlaybackRig(const RigSettings& settings)
    : audio_(settings.sound), devices_(std::make_unique<Devices>()) {
  auto& gui = platform::gui::headless::select();
  gui.setDisplayFormat(settings.display);

  LPDIRECTDRAW directDraw = nullptr;
  require(DirectDrawCreate(nullptr, &directDraw, nullptr), "DirectDrawCreate");
  devices_->directDraw.reset(directDraw);
  DDSURFACEDESC desc = ddraw_test::offscreenDesc(kBackWidth, kBackHeight);
  LPDIRECTDRAWSURFACE back = nullptr;
  require(directDraw->CreateSurface(&desc, &back, nullptr), "CreateSurface");
  devices_->backSurface.reset(back);

  LPDIRECTSOUND directSound = nullptr;
  require(DirectSoundCreate(nullptr, &directSound, nullptr), "DirectSoundCreate");
  devices_->directSound.reset(directSound);
  // DirectSound asks only that the window is not null.
  require(directSound->SetCooperativeLevel(reinterpret_cast<HWND>(std::uintptr_t{1}), DSSCL_NORMAL),
          "SetCooperativeLevel");
}

// Defaulted here, where Devices is a complete type, as unique_ptr needs to delete it.
PlaybackRig::~PlaybackRig() = default;

Outcome PlaybackRig::openAndPlay(const std::string& path, std::chrono::milliseconds duration) {
  PlayerChoice choice =
      ChoosePlayer(path.c_str(), devices_->directDraw.get(), devices_->directSound.get());
  Outcome outcome;
  if (!choice.pPlayer) {
    outcome.failure = choice.failures.empty() ? "no player and no message" : choice.failures.back();
    return outcome;
  }
  outcome.player = true;
  // A message beside a working player means that the try with sound failed and the picture plays
  // alone.
  outcome.withSound = choice.failures.empty();
  if (!outcome.withSound) outcome.soundFailure = choice.failures.front();

  CAviPlayer& player = *choice.pPlayer;
  player.Start();
  RECT whole{0, 0, kBackWidth, kBackHeight};
  bool blown = false;
  for (auto played = std::chrono::milliseconds::zero(); played < duration; played += kPresentPace) {
    // The last step is cut to fit: 600 ms is fourteen steps of 42, making 588, and one of 12.
    // Blits alternate between the two methods so that both are exercised.
    clock_->advance(std::min(kPresentPace, duration - played));
    if (blown)
      player.BltTo(&whole, devices_->backSurface.get());
    else
      player.BltFastTo(0, 0, devices_->backSurface.get());
    blown = !blown;
  }
  player.Stop();
  choice.pPlayer.reset();
  // Taken only after the player is stopped and destroyed, so that an exception deferred during
  // either is reported too.
  if (std::exception_ptr error = platform::takeDeferredException()) outcome.timerError = describe(error);
  return outcome;
}

}  // namespace hostile
