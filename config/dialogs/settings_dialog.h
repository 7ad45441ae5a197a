#pragma once

// SettingsDialog: "Settings", three check boxes for the automatic update check, two-colour
// markers and hunt panels, starting from the configuration's values. It changes nothing itself:
// the Settings command reads the boxes after OK. User-interface thread only.

#include <wx/dialog.h>

class wxCheckBox;

class SettingsDialog : public wxDialog {
 public:
  SettingsDialog();

  bool GetShouldCheckForUpdates() const;
  bool GetHybridAreas() const;
  bool GetShowHuntPanels() const;

 private:
  wxCheckBox* should_check_for_updates_box_ = nullptr;
  wxCheckBox* hybrid_areas_box_ = nullptr;
  wxCheckBox* show_hunt_panels_box_ = nullptr;
};
