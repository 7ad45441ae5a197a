#include "app/menu_commands.h"

#include <wx/defs.h>
#include <wx/msgdlg.h>

#include <string>

#include "app/update_check.h"
#include "config/app_config.h"
#include "config/dialogs/connection_dialog.h"
#include "config/dialogs/settings_dialog.h"
#include "connection/ap_state.h"
#include "connection/frame_link.h"
#include "util/log.h"

void SaveConfiguration() {
  static bool failure_reported = false;
  std::string reason;
  if (GetTrackerConfig().Save(&reason) || failure_reported) return;
  failure_reported = true;
  const std::string text = "Settings could not be saved: " + reason;
  WriteLog(text);
  wxMessageBox(wxString::FromUTF8(text + ".\n\nThe changes are kept until the tracker closes."),
               "Settings not saved", wxOK | wxICON_WARNING);
}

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
  SaveConfiguration();
  APConnect(details.ap_server, details.ap_player, details.ap_password);
}

void RunSettingsCommand(FrameLink& frame) {
  SettingsDialog dialog(IsUpdateCheckAvailable());
  if (dialog.ShowModal() != wxID_OK) return;
  AppConfig& config = GetTrackerConfig();
  config.should_check_for_updates = dialog.GetShouldCheckForUpdates();
  config.hybrid_areas = dialog.GetHybridAreas();
  config.show_hunt_panels = dialog.GetShowHuntPanels();
  SaveConfiguration();
  frame.UpdateIndicators();
}
