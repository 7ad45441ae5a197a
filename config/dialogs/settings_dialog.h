#pragma once

// SettingsDialog: "Settings", check boxes for the automatic update check (in builds that have
// one), two-colour markers, hunt panels and the map's legend, starting from the configuration's
// values. It changes nothing itself: the Settings command reads the boxes after OK.
// User-interface thread only.

#include <wx/dialog.h>

class wxCheckBox;

class SettingsDialog : public wxDialog {
 public:
  // `offer_update_check`: the build has an update check, so its box is shown.
  explicit SettingsDialog(bool offer_update_check);

  // Without the update-check box, the configuration's value as it was.
  bool GetShouldCheckForUpdates() const;
  bool GetHybridAreas() const;
  bool GetShowHuntPanels() const;
  bool GetShowLegend() const;

 private:
  wxCheckBox* should_check_for_updates_box_ = nullptr;  // none without an update check
  wxCheckBox* hybrid_areas_box_ = nullptr;
  wxCheckBox* show_hunt_panels_box_ = nullptr;
  wxCheckBox* show_legend_box_ = nullptr;
};
