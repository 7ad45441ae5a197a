// The vantrel program: the tracker's window. Its command line only asks for help or the version,
// which are answered without a display.

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include <iostream>
#include <string_view>
#include <thread>

#include "app/tracker_app.h"
#include "game_data/world.h"
#include "util/command_line.h"

#ifdef VANTREL_HTTPS_WITH_LIBCURL
#include "workers/https_curl.h"
#endif

// Answers the command line, then runs the window until it closes. Arguments are dealt with before
// the toolkit starts, so they need no display; without any, main makes the process-wide settings,
// starts loading the world on a second thread and hands control to wxEntry. The macro gives
// wxEntry the means to create a TrackerApp but defines no main, which leaves room for the one
// below.
wxIMPLEMENT_APP_NO_MAIN(TrackerApp);

namespace {

constexpr std::string_view kUsage =
    "Usage: vantrel [--help | --version]\n"
    "\n"
    "A progress tracker for the puzzle game Lingo played as one world of an Archipelago\n"
    "multiworld. It follows your slot on the Archipelago server as a tracker only, never\n"
    "sending checks, and shows a map of the game with one marker per area that tells whether\n"
    "the area's unchecked locations are in reach now. Open File > Connect in its window to\n"
    "follow a slot. It needs a desktop session to show its window.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Files:\n"
    "  When an assets/ folder lies beside the program (a build tree, an unpacked folder), it\n"
    "  holds the shipped world, and the program keeps everything else beside itself, world files\n"
    "  of your own included. Installed as PREFIX/bin/vantrel, it reads the shipped world from\n"
    "  PREFIX/share/vantrel/assets/ and world files of your own from $XDG_DATA_HOME/vantrel/\n"
    "  (each one there is used instead of the shipped one; vantrel-map makes their map there),\n"
    "  and keeps config.yaml in $XDG_CONFIG_HOME/vantrel/, debug.log in $XDG_STATE_HOME/vantrel/\n"
    "  and the servers' data packages in $XDG_CACHE_HOME/vantrel/ (by default under\n"
    "  ~/.local/share, ~/.config, ~/.local/state and ~/.cache).\n"
    "\n"
    "  LL1.yaml        the world: rooms, doors, panels, paintings\n"
    "  ids.yaml        the server's item and location ids of the world\n"
    "  areas.yaml      the map's areas and their places\n"
    "  lingo_map.json  the map the tracker draws\n"
    "  lingo_map.png   a picture of your own to show instead, if any\n"
    "  config.yaml     settings and the last connections\n"
    "  debug.log       what the program did, for diagnosis\n"
    "\n"
    "Passwords are kept in the desktop's secret store (a Secret Service such as\n"
    "gnome-keyring).\n";

}  // namespace

int main(int argc, char** argv) {
  // An empty result means that neither help nor version was asked for; a status, zero included,
  // ends the program here.
  if (std::optional<int> status = AnswerHelpOrVersion(argc, argv, "vantrel", kUsage)) {
    return *status;
  }
  // No argument is passed over: "--foo" is reported as an unknown option and "foo" as an
  // unexpected argument, both with exit status 2. Only the first one is named.
  if (argc > 1) {
    const std::string_view argument = argv[1];
    std::cerr << "vantrel: "
              << (argument.starts_with('-') ? "unknown option " : "unexpected argument ")
              << argument << "\nTry 'vantrel --help' for more information.\n";
    return 2;
  }
#ifdef VANTREL_HTTPS_WITH_LIBCURL
  // Chosen while there is still one thread, before the preload and the toolkit start.
  UseLibcurlForHttps();
#endif
  // As wxWidgets does in builds without debug support: no assertion dialogs, no debug messages.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  // The world loads while the toolkit starts.
  std::thread preload = PreloadWorldData();
  const int status = wxEntry(argc, argv);
  // Joined on every return of wxEntry, also when OnInit gave up: destroying a thread that is still
  // joinable would end the process through std::terminate.
  preload.join();
  return status;
}
