// What the framework's tests share: a resource table shaped like the
// application's, a journal of what happened in order, and the headless
// driver selected afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx.h"
#include "platform/afx/resources.h"
#include "platform/drivers/gui/headless/headless_driver.h"

namespace afx_test {

constexpr UINT IDR_MAINFRAME = 129;
constexpr UINT IDD_ABOUTBOX = 130;
constexpr UINT ID_ABOUT = 9;
constexpr UINT ID_BLOWN = 32772;
constexpr UINT ID_SMALL = 32773;

const resources::Table& testResources();

// What the objects under test did, in order; cleared for every test.
extern std::vector<std::string> journal;
inline void note(std::string entry) { journal.push_back(std::move(entry)); }

class Framework : public testing::Test {
 protected:
  Framework() { journal.clear(); platform::afx::useResources(&testResources()); }
  ~Framework() override { platform::afx::useResources(nullptr); }

  platform::gui::headless::HeadlessDriver& gui_ = platform::gui::headless::select();
};

// Runs the queue's events and messages that wait, without idle passes.
void drainMessages();

}  // namespace afx_test
