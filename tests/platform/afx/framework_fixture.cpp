/*
 * Holds the state and helpers the framework tests share. Tests add to one global journal through
 * note(); the Framework fixture empties it and registers the resource table before the test body
 * runs, and unregisters the table afterwards. A test that does not call CWinApp::Run can deliver
 * what is queued with drainMessages().
 */
#include "framework_fixture.h"

#include "platform/gui/message_queue.h"

namespace afx_test {

std::vector<std::string> journal;

const resources::Table& testResources() {
  using Item = resources::MenuItem;
  using Control = resources::DialogControl;
  // Built on the first call and kept until the program ends, so pointers into it, such as
  // &versions[0], stay valid.
  static const resources::Table table{
      {{IDR_MAINFRAME,
        MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
        {{Item::Kind::Popup,
          "&File",
          0,
          {{Item::Kind::Command, "&Open", ID_FILE_OPEN, {}},
           {Item::Kind::Separator, "", 0, {}},
           {Item::Kind::Command, "E&xit", ID_APP_EXIT, {}}}},
         {Item::Kind::Command, "&About", ID_ABOUT, {}},
         {Item::Kind::Command, "Blown", ID_BLOWN, {}},
         {Item::Kind::Command, "&Small", ID_SMALL, {}},
         {Item::Kind::Command, "&Help", ID_HELP, {}}}}},
      {{IDD_ABOUTBOX,
        MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
        0x80C800C0,
        0,
        0,
        192,
        121,
        "About",
        "MS Sans Serif",
        8,
        {{Control::Kind::PushButton, IDOK, "OK", 75, 95, 50, 14, 0x50010001},
         {Control::Kind::StaticText, IDC_STATIC, "Example\n\nText", 10, 10, 165, 73, 0x50030001}}}},
      {{IDR_MAINFRAME, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), {}}},
      {{{1, 0, 0, 7}, {1, 0, 0, 7}, 0x3F, 0, VOS__WINDOWS32, VFT_APP, 0, 0x0409, 1200,
        {{"FileDescription", "shows the framework at work"}},
        MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)}},
      {{IDR_MAINFRAME,
        MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
        {{FVIRTKEY | FCONTROL, 'O', WORD(ID_FILE_OPEN)},
         {FVIRTKEY | FCONTROL | FSHIFT, 'B', WORD(ID_BLOWN)}}}}};
  return table;
}

void drainMessages() {
  using namespace platform::gui;
  // Asked again after each message, so whatever a handler queues is delivered too.
  while (messageWaiting()) {
    const Message next = nextMessage();
    // A quit belongs to a loop, not to a window, so it is taken off the queue and dropped.
    if (next.message != message::quit) dispatchMessage(next);
  }
}

}  // namespace afx_test
