// The message queue: order, the quit, native events turned into messages,
// waking from other threads, deferred exceptions.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/drivers/gui/headless/headless_driver.h"
#include "platform/gui/drops.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/windows.h"
#include "platform/win32/deferred_exception.h"

namespace gui = platform::gui;
using namespace std::chrono_literals;
using Kind = resources::MenuItem::Kind;

namespace {

// The two commands sit at different depths, 0xE141 inside the popup and 9 at the top level, so a
// choice has to be found in nested entries as well.
const resources::Menu kMenu{129, 0,
                            {{Kind::Popup, "&File", 0, {{Kind::Command, "E&xit", 0xE141, {}}}},
                             {Kind::Command, "&About", 9, {}}}};

// Stores a copy of each message delivered to it, in order of arrival, so a test can compare
// deliveries with what was posted.
struct Recorder final : gui::WindowProcedure {
  void handleMessage(const gui::Message& message) override { seen.push_back(message); }
  std::vector<gui::Message> seen;
};

// The driver is selected by a member initialiser, so that has happened before the constructor body
// creates the window. The destructor body destroys the window while recorder_ still exists, so the
// procedure pointer given at creation never outlives its target.
class Queue : public testing::Test {
 protected:
  Queue() {
    gui::WindowCreation creation;
    creation.menu = &kMenu;
    creation.procedure = &recorder_;
    window_ = gui::createWindow(creation);
  }
  // Tests that destroy the window themselves set window_ to null first; destroyWindow just returns
  // false for a null handle.
  ~Queue() override { gui::destroyWindow(window_); }

  gui::headless::HeadlessDriver& driver_ = gui::headless::select();
  Recorder recorder_;
  HWND window_;
};

}  // namespace

TEST_F(Queue, MessagesComeInOrderAndTheQuitLast) {
  // The quit is posted first on purpose: a plain first-in, first-out queue would hand it out
  // before commands 1 and 2.
  gui::postQuitMessage(3);
  gui::postMessage({window_, gui::message::command, 1, 0});
  gui::postMessage({window_, gui::message::command, 2, 0});
  ASSERT_TRUE(gui::messageWaiting());
  std::vector<UINT_PTR> order;
  for (;;) {
    const gui::Message next = gui::nextMessage();
    if (next.message == gui::message::quit) {
      EXPECT_EQ(next.wParam, 3u) << "the exit code";
      break;
    }
    order.push_back(next.wParam);
  }
  EXPECT_EQ(order, (std::vector<UINT_PTR>{1, 2})) << "the quit comes once nothing else waits";
  EXPECT_FALSE(gui::messageWaiting()) << "the quit is taken once";
}

TEST_F(Queue, MenuChoicesAndTheCloseButtonBecomeMessagesForTheirWindow) {
  // Choices and the close button act on the driver's side of the window, as a user would, and
  // become messages only on their way through the queue.
  auto& window = driver_.window(window_);
  window.chooseCommand(0xE141);
  window.chooseCommand(9);
  window.pressCloseButton();
  // The refused choice must leave nothing behind either: three messages arrive below, not four.
  EXPECT_THROW(window.chooseCommand(1234), std::invalid_argument) << "not in the menu";
  EXPECT_TRUE(recorder_.seen.empty()) << "nothing is delivered before the loop runs";
  while (gui::messageWaiting()) gui::dispatchMessage(gui::nextMessage());
  // An ASSERT, because the loop below indexes three entries.
  ASSERT_EQ(recorder_.seen.size(), 3u);
  const gui::Message expected[] = {{window_, gui::message::command, 0xE141, 0},
                                   {window_, gui::message::command, 9, 0},
                                   {window_, gui::message::close, 0, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder_.seen[i].window, expected[i].window) << "message " << i;
    EXPECT_EQ(recorder_.seen[i].message, expected[i].message) << "message " << i;
    EXPECT_EQ(recorder_.seen[i].wParam, expected[i].wParam) << "message " << i;
  }
}

TEST_F(Queue, EventsForAWindowThatIsGoneAreDropped) {
  // One event comes from the driver and one is posted directly; both are still pending when the
  // window goes, so both routes are checked.
  driver_.window(window_).chooseCommand(9);
  gui::postMessage({window_, gui::message::command, 9, 0});
  ASSERT_TRUE(gui::destroyWindow(window_));
  while (gui::messageWaiting()) gui::dispatchMessage(gui::nextMessage());
  EXPECT_TRUE(recorder_.seen.empty());
  window_ = nullptr;
}

// However a drop's message goes, its files go with it: handled, for a
// window that is gone, or cleared with the queue.
TEST_F(Queue, ADropIsGivenBackWithItsMessage) {
  // Keeps a file list, sends its handle through the queue in wParam and returns the handle, so the
  // test can ask later whether the list still exists. droppedFiles gives null once the list has
  // been released.
  const auto dropMessage = [&](HWND window) {
    const HDROP drop = gui::keepDrop({"/films/a.avi"});
    gui::postMessage({window, gui::message::dropFiles, reinterpret_cast<UINT_PTR>(drop), 0});
    return drop;
  };
  const HDROP handled = dropMessage(window_);
  // A made-up handle: dispatching finds no procedure to call, yet the files must be released all
  // the same.
  const HDROP forNoWindow = dropMessage(reinterpret_cast<HWND>(std::uintptr_t(0x4)));
  while (gui::messageWaiting()) gui::dispatchMessage(gui::nextMessage());
  ASSERT_EQ(recorder_.seen.size(), 1u);
  EXPECT_EQ(recorder_.seen[0].wParam, reinterpret_cast<UINT_PTR>(handled));
  EXPECT_EQ(gui::droppedFiles(handled), nullptr) << "handled";
  EXPECT_EQ(gui::droppedFiles(forNoWindow), nullptr) << "for a window that never was";

  const HDROP cleared = dropMessage(window_);
  // Shows that the files live as long as their message is queued, so the null after the second
  // select() comes from the clean-up and not from a drop that was never kept.
  ASSERT_NE(gui::droppedFiles(cleared), nullptr);
  gui::destroyWindow(window_);
  window_ = nullptr;
  gui::headless::select();
  EXPECT_EQ(gui::droppedFiles(cleared), nullptr) << "cleared with the queue";
}

TEST_F(Queue, AMessagePostedFromAnotherThreadWakesTheBlockedLoop) {
  std::thread poster([this] {
    // The pause lets the main thread reach its blocking wait first. Were the message posted
    // earlier, nextMessage would find it at once and the wake-up would go untested.
    std::this_thread::sleep_for(20ms);
    gui::postMessage({window_, gui::message::command, 42, 0});
  });
  const gui::Message next = gui::nextMessage();  // blocks in the driver
  poster.join();
  EXPECT_EQ(next.wParam, 42u);
}

TEST_F(Queue, AnExceptionKeptByACallbackIsRethrownOnTheLoopsThread) {
  std::thread callback([] {
    std::this_thread::sleep_for(20ms);
    // An exception that left the thread's function would end the process through std::terminate,
    // so it is kept here for the loop's thread to throw.
    platform::runDeferringExceptions([] { throw std::runtime_error("from a callback"); });
  });
  try {
    // No message is ever posted in this test, so the only proper way out of this blocking call is
    // the rethrown exception.
    gui::nextMessage();
    ADD_FAILURE() << "nextMessage returned instead of rethrowing";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "from a callback");
  }
  callback.join();
  EXPECT_FALSE(gui::messageWaiting()) << "rethrown once";
}

// The loop between messages makes idle passes, asking whether anything
// waits without blocking; what another thread hands over (as the timer
// thread does) must reach it there, not only in a blocking wait.
TEST_F(Queue, WhatAnotherThreadHandsOverReachesTheIdlePasses) {
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and receive the window as an
    // argument.
    void (*handOver)(HWND);
    bool rethrows;  // or else a message waits
  } cases[] = {
      {"a posted message", [](HWND window) { gui::postMessage({window, gui::message::command, 42, 0}); },
       false},
      {"a deferred exception",
       [](HWND) { platform::runDeferringExceptions([] { throw std::runtime_error("from a callback"); }); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread other([&] {
      std::this_thread::sleep_for(20ms);
      c.handOver(window_);
    });
    bool rethrown = false;
    // The deadline turns a lost handover into failed expectations instead of a test that hangs.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    bool waiting = false;
    // One success ends the loop: messageWaiting either returns true for a message or throws the
    // kept exception.
    while (!waiting && !rethrown && std::chrono::steady_clock::now() < giveUp) {
      try {
        waiting = gui::messageWaiting();
      } catch (const std::runtime_error&) {
        rethrown = true;
      }
      std::this_thread::sleep_for(1ms);
    }
    other.join();
    EXPECT_EQ(rethrown, c.rethrows) << "rethrown by an idle pass";
    EXPECT_EQ(waiting, !c.rethrows) << "a message seen waiting by an idle pass";
    // Empties the queue for the next case. Only the first case dispatches anything, which is why
    // the recorder holds exactly one message at the end.
    if (waiting) gui::dispatchMessage(gui::nextMessage());
    EXPECT_FALSE(gui::messageWaiting()) << "taken once";
  }
  ASSERT_EQ(recorder_.seen.size(), 1u);
  EXPECT_EQ(recorder_.seen[0].wParam, 42u);
}

TEST_F(Queue, SelectingADriverStartsWithAnEmptyQueue) {
  gui::postMessage({window_, gui::message::command, 9, 0});
  // A quit is pending beside an ordinary message, and selecting a driver has to forget both; a
  // surviving quit would end the next loop at once.
  gui::postQuitMessage(0);
  gui::destroyWindow(window_);
  window_ = nullptr;
  gui::headless::select();
  EXPECT_FALSE(gui::messageWaiting());
}
