// The vantrel program. It takes no command-line options.

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "app/tracker_app.h"

wxIMPLEMENT_APP_NO_MAIN(TrackerApp);

int main(int argc, char** argv) {
  // As wxWidgets does in builds without debug support: no assertion dialogs, no debug messages.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
