/*
 * Starts the program by passing the application object through InitInstance and Run.
 */
#include "platform/afx/entry.h"

#include <cstdio>

#include "afx.h"
#include "platform/afx/resources.h"
#include "platform/gui/application_name.h"

namespace platform::afx {

int runApplication(const resources::Table& table) {
  // Has to come before InitInstance, which may already load a frame or menu.
  useResources(&table);
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "%s: the program has no application object\n", gui::applicationName().c_str());
    return 1;
  }
  if (!app->InitInstance()) {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    const int status = app->ExitInstance();
    // ExitInstance may well report 0 here, which becomes 1 so that the failure shows.
    return status != 0 ? status : 1;
  }
  return app->Run();
}

}  // namespace platform::afx
