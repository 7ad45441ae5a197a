#include "app/tracker_app.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <exception>
#include <string>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "game_data/world.h"
#include "ui/wx_ui_thread.h"
#include "util/log.h"
#include "util/ui_thread.h"

namespace {

// Loads the world now, before any window needs it, so that a broken or missing data file is
// reported to the user (naming the file) instead of ending the program with an exception.
bool LoadGameData() {
  std::string reason;
  try {
    GetWorldData();
    return true;
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "unknown error";
  }
  std::string file = GetWorldLoadFailureFile();
  std::string text = file.empty() ? "Could not load the game data: " + reason
                                  : "Could not load the game data file " + file + ": " + reason;
  std::replace(text.begin(), text.end(), '\n', ' ');
  WriteLog(text);
  wxMessageBox(wxString::FromUTF8(text.data(), text.size()), "Error", wxOK | wxICON_ERROR);
  return false;
}

}  // namespace

bool TrackerApp::OnInit() {
  // Before anything that could start a worker.
  UseWxForUiThread();
  GetTrackerConfig().Load();
  if (!LoadGameData()) return false;

  auto* frame = new TrackerFrame();
  // The broadcast window first, so that the main window comes up in front of it with the focus.
  frame->RestoreBroadcastWindow();
  frame->Show(true);
  return true;
}

int TrackerApp::OnExit() {
  // Before exit destroys what the connection's handlers may still be using.
  GetAPState().Shutdown();
  // The application object goes next; what the threads post from now on is dropped.
  SetUiThreadPoster(nullptr);
  return wxApp::OnExit();
}
