#pragma once

// The update check: asks the update host for the latest release's number and offers to open the
// change log when it is higher than the tracker's own. An automatic check (at start, when the
// configuration asks for one) stays quiet unless there is something to offer; a check from the
// Help menu always answers. It exists only in builds that name an update host: a distribution
// package leaves updates to the package manager, and without a host there is no first-run
// question, no settings box and no menu item for it. User-interface thread only.

#include <functional>
#include <string>
#include <string_view>

#include "app/version.h"

class HttpsRequests;

// Where the check asks. The program always uses the host it was built with (VANTREL_UPDATE_HOST)
// and the system's trusted roots; tests point it at a server of their own and trust that
// server's CA.
struct UpdateServer {
  std::string host;     // "https://name[:port]", no path; empty: the build has no update check
  std::string ca_file;  // empty: the system's trusted roots
};
UpdateServer& GetUpdateServer();
std::string UpdateVersionUrl();
std::string UpdateChangelogUrl();

// Whether this build checks for updates at all: it names an update host.
bool IsUpdateCheckAvailable();

// The start-up steps that end the main window's construction: the first-run question, when the
// build has an update check and the question has not been answered yet, its answer saved through
// `save_configuration`. True when an automatic check is due now.
bool RunUpdateStartupSteps(const std::function<void()>& save_configuration);

// Starts a check and returns at once. Its boxes are shown by the check itself; the one thing
// that belongs in the window, the status text of an automatic check that failed, is handed to
// `show_status` on the user-interface thread (and only while the requests' window lives).
void StartUpdateCheck(HttpsRequests& requests, bool manual,
                      const std::function<void(const std::string&)>& show_status);
