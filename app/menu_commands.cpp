#include "app/menu_commands.h"

#include <wx/defs.h>

#include "config/app_config.h"
#include "config/dialogs/connection_dialog.h"
#include "config/dialogs/settings_dialog.h"
#include "connection/ap_state.h"
#include "connection/frame_link.h"

void RunConnectCommand() {
  ConnectionDetails details;
  {
    ConnectionDialog dialog;
    if (dialog.ShowModal() != wxID_OK) return;
    details.ap_server = dialog.GetServerValue();
    details.ap_player = dialog.GetPlayerValue();
    details.ap_password = dialog.GetPasswordValue();
  }
  AppConfig& config = GetTrackerConfig();
  config.RecordConnection(details);
  config.Save();
  APConnect(details.ap_server, details.ap_player, details.ap_password);
}

void RunSettingsCommand(FrameLink& frame) {
  SettingsDialog dialog;
  if (dialog.ShowModal() != wxID_OK) return;
  AppConfig& config = GetTrackerConfig();
  config.should_check_for_updates = dialog.GetShouldCheckForUpdates();
  config.hybrid_areas = dialog.GetHybridAreas();
  config.show_hunt_panels = dialog.GetShowHuntPanels();
  config.Save();
  frame.UpdateIndicators();
}
