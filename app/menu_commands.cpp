#include "app/menu_commands.h"

#include <wx/defs.h>

#include <optional>

#include "app/tracker_frame.h"
#include "app/update_check.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "ui/dialogs/connection_dialog.h"
#include "ui/dialogs/settings_dialog.h"

namespace {

// Counts the confirmed Connect commands, so that only the last one waiting for its passwords to be
// stored connects. User-interface thread only.
int connect_commands = 0;
// The details of the last Connect command's attempt, until the server has accepted its slot.
// User-interface thread only.
std::optional<ConnectionDetails> awaited_connection;

}  // namespace

void RunConnectCommand(TrackerFrame& frame) {
  ConnectionDetails details;
  {
    ConnectionDialog dialog;
    if (dialog.ShowModal() != wxID_OK) return;
    details.ap_server = dialog.GetServerValue();
    details.ap_player = dialog.GetPlayerValue();
    details.ap_password = dialog.GetPasswordValue();
  }
  AppConfig& config = GetTrackerConfig();
  // The dialog opens with what was typed last, to be mended if it did not work.
  config.connection_details = details;
  awaited_connection.reset();
  const int command = ++connect_commands;
  frame.SaveConfiguration([details, command] {
    if (command == connect_commands) {
      awaited_connection = details;
      APStartConnect(details.ap_server, details.ap_player, details.ap_password);
    }
  });
}

void RecordConnectionOnceAccepted(TrackerFrame& frame) {
  // The attempt that StartConnect began is the only one whose slot can be online by now.
  if (!awaited_connection || !GetAPState().IsSlotOnline()) return;
  GetTrackerConfig().RecordConnection(*awaited_connection);
  awaited_connection.reset();
  // After the redraw: a save that fails says so in a box of its own.
  frame.GetMailbox().Post([&frame] { frame.SaveConfiguration(); });
}

void RunSettingsCommand(TrackerFrame& frame) {
  SettingsDialog dialog(IsUpdateCheckAvailable());
  if (dialog.ShowModal() != wxID_OK) return;
  AppConfig& config = GetTrackerConfig();
  config.should_check_for_updates = dialog.GetShouldCheckForUpdates();
  config.hybrid_areas = dialog.GetHybridAreas();
  config.show_hunt_panels = dialog.GetShowHuntPanels();
  config.show_legend = dialog.GetShowLegend();
  config.live_page = dialog.GetLivePage();
  config.live_page_port = dialog.GetLivePagePort();
  config.tracker_only = dialog.GetTrackerOnly();
  GetAPState().SetSendingAllowed(!config.tracker_only);
  config.stream_shows_connection = dialog.GetStreamShowsConnection();
  frame.SaveConfiguration();
  frame.ApplyLivePageSetting();
  frame.ApplySettings();
}
