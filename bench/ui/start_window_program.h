#pragma once

// How the window benchmarks start the toolkit as the program does, under a desktop of their own
// (tests/support/with-desktop.sh): the application object, calls for the window through the
// application's queue, only informational messages and above logged, the image handlers, and a
// configuration that is not a first start (no question about update checks, and no check).

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "config/app_config.h"
#include "game_data/world.h"
#include "ui/wx_ui_thread.h"
#include "util/paths.h"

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

// The shipped world with the map the build made for it: copied beside the program (where the
// window looks for its assets) and loaded from `built_assets`.
inline void UseBuiltWorld(const std::string& built_assets) {
  namespace fs = std::filesystem;
  fs::create_directories(GetAbsolutePath("assets"));
  for (const auto& entry : fs::directory_iterator(built_assets)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(),
                    GetAbsolutePath("assets") + "/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing);
    }
  }
  SetGameDataDirectory(built_assets);
}

// The loaded world's standard location checks, the locations of a slot that has them all.
inline std::set<int64_t> StandardLocations() {
  std::set<int64_t> locations;
  for (const Area& area : GetWorldData().areas) {
    for (const AreaLocation& location : area.locations) {
      if (location.classification & LocationClassification::Standard) {
        locations.insert(location.location_id);
      }
    }
  }
  return locations;
}
