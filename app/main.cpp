// The vantrel program: the tracker's window. Its command line only asks for help or the version,
// which are answered without a display.

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include <iostream>
#include <string_view>

#include "app/tracker_app.h"
#include "util/command_line.h"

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
    "  When assets/ lies beside the program (a build tree, an unpacked folder), all of these\n"
    "  are kept beside it. Installed as PREFIX/bin/vantrel, it reads the world from\n"
    "  PREFIX/share/vantrel/assets/ and keeps config.yaml in $XDG_CONFIG_HOME/vantrel/,\n"
    "  debug.log in $XDG_STATE_HOME/vantrel/ and the servers' data packages in\n"
    "  $XDG_CACHE_HOME/vantrel/ (by default under ~/.config, ~/.local/state and ~/.cache).\n"
    "\n"
    "  assets/LL1.yaml    the world: rooms, doors, panels, paintings\n"
    "  assets/ids.yaml    the server's item and location ids of the world\n"
    "  assets/areas.yaml  the map's areas and their places\n"
    "  config.yaml        settings and the last connections\n"
    "  debug.log          what the program did, for diagnosis\n"
    "\n"
    "Passwords are kept in the desktop's secret store (a Secret Service such as\n"
    "gnome-keyring).\n";

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = AnswerHelpOrVersion(argc, argv, "vantrel", kUsage)) {
    return *status;
  }
  if (argc > 1) {
    const std::string_view argument = argv[1];
    std::cerr << "vantrel: "
              << (argument.starts_with('-') ? "unknown option " : "unexpected argument ")
              << argument << "\nTry 'vantrel --help' for more information.\n";
    return 2;
  }
  // As wxWidgets does in builds without debug support: no assertion dialogs, no debug messages.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
