#pragma once

// The update check: asks the update host for the latest release's number and offers to open the
// change log when it is higher than the tracker's own. An automatic check (at start, when the
// configuration asks for one) stays quiet unless there is something to offer; a check from the
// Help menu always answers. User-interface thread only.

#include <string>
#include <string_view>

#include "app/version.h"

class HttpsRequests;
class TrackerFrame;
class wxFrame;

// The release number in the update host's VERSION document: the letter v and three decimal
// numbers, the whole text (surrounding whitespace aside) matching "v([0-9]*).([0-9]*).([0-9]*)".
// An empty number reads as 0; anything else, a number too big for an int included, reads as
// 0.0.0, which is never newer.
Version ParseVersion(std::string_view text);

// "v" and the three parts joined by dots: "v0.6.5".
std::string VersionText(const Version& version);

// Where the check asks. The program always uses the host it was built with and the system's
// trusted roots; tests point it at a server of their own and trust that server's CA.
struct UpdateServer {
  std::string host;     // "https://name[:port]", no path
  std::string ca_file;  // empty: the system's trusted roots
};
UpdateServer& GetUpdateServer();
std::string UpdateVersionUrl();
std::string UpdateChangelogUrl();

// Ends the main window's construction: the first-run question, then, when the configuration
// asks for it, an automatic check.
void RunUpdateStartupSteps(TrackerFrame& frame);

// Starts a check whose outcome `frame` handles when it arrives; returns at once.
void StartUpdateCheck(wxFrame& frame, HttpsRequests& requests, bool manual);
