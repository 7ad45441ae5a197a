/*
 * Turns the answers of each dialog into changes of the shared AppConfig, then saves through the
 * frame. Connecting waits in the callback handed to SaveConfiguration, while changed settings are
 * redrawn straight after the save call.
 */
#include "app/menu_commands.h"

#include <wx/defs.h>

#include "app/tracker_frame.h"
#include "app/update_check.h"
#include "config/app_config.h"
#include "config/dialogs/connection_dialog.h"
#include "config/dialogs/settings_dialog.h"
#include "connection/ap_state.h"

namespace {

// Counts the confirmed Connect commands, so that only the last one waiting for its passwords to be
// stored connects. User-interface thread only.
int connect_commands = 0;

}  // namespace

void RunConnectCommand(TrackerFrame& frame) {
  ConnectionDetails details;
  {
    // The inner scope destroys the dialog before the save, which may show a message box of its
    // own.
    ConnectionDialog dialog;
    if (dialog.ShowModal() != wxID_OK) return;
    details.ap_server = dialog.GetServerValue();
    details.ap_player = dialog.GetPlayerValue();
    details.ap_password = dialog.GetPasswordValue();
  }
  AppConfig& config = GetTrackerConfig();
  config.RecordConnection(details);
  const int command = ++connect_commands;
  frame.SaveConfiguration([details, command] {
    // If two connects are confirmed before either callback runs, they hold 1 and 2 while the
    // counter stands at 2, so only the second connects.
    if (command == connect_commands) {
      APStartConnect(details.ap_server, details.ap_player, details.ap_password);
    }
  });
}

void RunSettingsCommand(TrackerFrame& frame) {
  SettingsDialog dialog(IsUpdateCheckAvailable());
  if (dialog.ShowModal() != wxID_OK) return;
  AppConfig& config = GetTrackerConfig();
  config.should_check_for_updates = dialog.GetShouldCheckForUpdates();
  config.hybrid_areas = dialog.GetHybridAreas();
  config.show_hunt_panels = dialog.GetShowHuntPanels();
  config.show_legend = dialog.GetShowLegend();
  frame.SaveConfiguration();
  frame.UpdateIndicators();
}
