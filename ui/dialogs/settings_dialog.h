#pragma once

// SettingsDialog: "Settings", check boxes for the automatic update check (in builds that have
// one), two-colour markers, hunt panels, the map's legend and "tracker only" (no hint requests,
// nothing sent beyond what following the slot needs), and under them a box of its own
// for the live page that a streaming program's browser source shows: whether it is served, at
// which port (the default named beside it, the page's address shown as it changes), and whether
// the views for streaming may show the slot's name and the server's address. It starts from the
// configuration's values and changes nothing itself: the Settings command reads the controls
// after OK. User-interface thread only.

#include <wx/dialog.h>

class wxCheckBox;
class wxSpinCtrl;
class wxSpinEvent;
class wxTextCtrl;

class SettingsDialog : public wxDialog {
 public:
  // `offer_update_check`: the build has an update check, so its box is shown.
  explicit SettingsDialog(bool offer_update_check);

  // Without the update-check box, the configuration's value as it was.
  bool GetShouldCheckForUpdates() const;
  bool GetHybridAreas() const;
  bool GetShowHuntPanels() const;
  bool GetShowLegend() const;
  bool GetTrackerOnly() const;
  bool GetLivePage() const;
  int GetLivePagePort() const;
  bool GetStreamShowsConnection() const;

  // The live page's controls, which are children of its box rather than of the dialog.
  wxCheckBox* GetLivePageBox() const { return live_page_box_; }
  wxSpinCtrl* GetLivePagePortField() const { return live_page_port_field_; }
  wxTextCtrl* GetLivePageAddress() const { return live_page_address_; }
  wxCheckBox* GetStreamShowsConnectionBox() const { return stream_shows_connection_box_; }

 private:
  // The address follows the port; the port can be chosen while the page is switched on.
  void ShowLivePageAddress();

  wxCheckBox* should_check_for_updates_box_ = nullptr;  // none without an update check
  wxCheckBox* hybrid_areas_box_ = nullptr;
  wxCheckBox* show_hunt_panels_box_ = nullptr;
  wxCheckBox* show_legend_box_ = nullptr;
  wxCheckBox* tracker_only_box_ = nullptr;
  wxCheckBox* live_page_box_ = nullptr;
  wxSpinCtrl* live_page_port_field_ = nullptr;
  wxTextCtrl* live_page_address_ = nullptr;
  wxCheckBox* stream_shows_connection_box_ = nullptr;
};
