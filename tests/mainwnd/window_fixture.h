// What the main window's and the application's tests share: the headless
// display, the memory sound device, a manual clock, fault injection and the
// program's resources, all set up afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AviPlayer.h"
#include "DDFramw.h"
#include "afxres.h"
#include "ddraw.h"
#include "format_dd_error.h"
#include "platform/afx/resources.h"
#include "platform/drivers/audio/memory/memory_audio.h"
#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/win32/clock.h"
#include "platform/win32/fault_injection.h"

namespace mainwnd_test {

class WindowTest : public testing::Test {
 protected:
  explicit WindowTest(platform::ClockTime start = std::chrono::seconds(1000)) : clock_(start) {
    platform::afx::useResources(&resources::programResources());
  }
  ~WindowTest() override { platform::afx::useResources(nullptr); }

  // The main window of the running application.
  static CDDFramw& frame() { return *static_cast<CDDFramw*>(AfxGetApp()->m_pMainWnd); }
  platform::gui::headless::HeadlessWindow& window() { return gui_->window(frame().m_hWnd); }

  // The last message box shown; fails the test when none was.
  platform::gui::headless::MessageBoxShown lastBox() const {
    if (gui_->messageBoxes().empty()) {
      ADD_FAILURE() << "no message box was shown";
      return {};
    }
    return gui_->messageBoxes().back();
  }

  platform::ScopedManualClock clock_;
  platform::faults::ScopedFaults faults_;
  platform::audio::memory::ScopedMemoryAudio audio_;
  // A fresh headless display, as for a new program.
  void resetGui() { gui_ = &platform::gui::headless::select(); }
  platform::gui::headless::HeadlessDriver* gui_ = &platform::gui::headless::select();
};

// A real player that notes its Stop and its deletion, and whether the
// window's devices still lived then.
class NotingPlayer : public CAviPlayer {
 public:
  NotingPlayer(const std::string& path, CDDFramw& frame, std::vector<std::string>& journal)
      : CAviPlayer(path.c_str(), frame.m_pDirectDraw, TRUE), frame_(frame), journal_(journal) {}
  ~NotingPlayer() override {
    journal_.push_back(frame_.m_pDirectDraw && frame_.m_pDirectSound ? "deleted, devices live"
                                                                      : "deleted, devices gone");
  }
  BOOL Stop() override {
    journal_.push_back("Stop");
    return CAviPlayer::Stop();
  }

 private:
  CDDFramw& frame_;
  std::vector<std::string>& journal_;
};

// The report line for a DirectDraw failure at `line` of the frame.
inline std::string reportFor(HRESULT code, int line) {
  return "Datei: DDFramw Zeile " + std::to_string(line) + " DDFehler: " + DDErrorText(code) + "\n";
}

}  // namespace mainwnd_test
