// A program on the framework's own main, with its own resource table:
// with no display its window cannot be created, and its message goes to
// standard error.
#include "afx.h"

namespace {

class NoDisplayApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    auto* frame = new CFrameWnd;
    m_pMainWnd = frame;
    if (frame->LoadFrame(1, WS_VISIBLE)) return TRUE;
    frame->MessageBox("the window cannot be created", nullptr, MB_OK);
    return FALSE;
  }
};

NoDisplayApp theApp;

}  // namespace

const resources::Table& resources::programResources() {
  static const Table table{{{1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), {{MenuItem::Kind::Command, "&Go", 7, {}}}}},
                           {}, {}, {}};
  return table;
}
