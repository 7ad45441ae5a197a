#pragma once

// How the window benchmarks start the toolkit as the program does, under a desktop of their own
// (tests/support/with-desktop.sh): the application object, calls for the window through the
// application's queue, only informational messages and above logged, the image handlers, and a
// configuration that is not a first start (no question about update checks, and no check).

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>

#include "config/app_config.h"
#include "ui/wx_ui_thread.h"

// False, said on standard error, when the toolkit cannot start (no display).
inline bool StartWindowProgram(int& argc, char** argv, wxApp* app) {
  wxApp::SetInstance(app);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wxWidgets could not start: run under tests/support/with-desktop.sh\n");
    return false;
  }
  UseWxForUiThread();
  wxLog::SetLogLevel(wxLOG_Info);
  wxInitAllImageHandlers();
  GetTrackerConfig().asked_to_check_for_updates = true;
  GetTrackerConfig().should_check_for_updates = false;
  return true;
}
