/*
 * Shows the configuration's values in controls, which the getters read back one by one. The
 * update-check box may be missing, and code that handles it has to allow for a null pointer; the
 * other controls are made in every case. The live page's port, its address and its switch are tied
 * together by ShowLivePageAddress, which runs once while the dialog is built and again whenever
 * the switch or the port changes.
 */
#include "ui/dialogs/settings_dialog.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "config/app_config.h"

SettingsDialog::SettingsDialog(bool offer_update_check)
    : wxDialog(nullptr, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  // Without the offer the pointer stays null, which the loop over the boxes and
  // GetShouldCheckForUpdates both rely on.
  if (offer_update_check) {
    should_check_for_updates_box_ =
        new wxCheckBox(this, wxID_ANY, "Check for updates when the tracker opens");
  }
  hybrid_areas_box_ = new wxCheckBox(
      this, wxID_ANY, "Use two colors to show that an area has partial availability");
  show_hunt_panels_box_ = new wxCheckBox(this, wxID_ANY, "Show hunt panels");
  show_legend_box_ = new wxCheckBox(this, wxID_ANY, "Show the legend on the map");
  tracker_only_box_ =
      new wxCheckBox(this, wxID_ANY, "Tracker only: never send anything (no hint requests)");

  const AppConfig& config = GetTrackerConfig();
  if (should_check_for_updates_box_ != nullptr) {
    should_check_for_updates_box_->SetValue(config.should_check_for_updates);
  }
  hybrid_areas_box_->SetValue(config.hybrid_areas);
  show_hunt_panels_box_->SetValue(config.show_hunt_panels);
  show_legend_box_->SetValue(config.show_legend);
  tracker_only_box_->SetValue(config.tracker_only);

  // The platform's margins around the boxes and between them, and its gap above the buttons.
  auto* boxes = new wxBoxSizer(wxVERTICAL);
  // The order of this list is the order on the screen, whatever the order of creation.
  for (wxCheckBox* box : {should_check_for_updates_box_, hybrid_areas_box_, show_hunt_panels_box_,
                          show_legend_box_, tracker_only_box_}) {
    if (box == nullptr) continue;
    // The gap goes in front of each box but the first one added, so a missing update-check box
    // leaves no empty space at the top.
    if (!boxes->IsEmpty()) boxes->AddSpacer(FromDIP(6));
    boxes->Add(box);
  }
  // The live page: its controls live in a box of their own, titled.
  auto* live = new wxStaticBoxSizer(wxVERTICAL, this, "Live page for a streaming program");
  // Controls inside a static box sizer are made as children of its box, not of the dialog, so that
  // the box does not lie over them or take their clicks.
  wxStaticBox* live_box = live->GetStaticBox();
  live_page_box_ =
      new wxCheckBox(live_box, wxID_ANY, "Serve the map as a page for a browser source");
  live_page_box_->SetValue(config.live_page);
  live_page_port_field_ = new wxSpinCtrl(
      live_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
      AppConfig::kLowestLivePagePort, AppConfig::kHighestLivePagePort, config.live_page_port);
  // A read-only text field rather than a label, so that the address can be selected and copied.
  live_page_address_ = new wxTextCtrl(live_box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxTE_READONLY);
  stream_shows_connection_box_ =
      new wxCheckBox(live_box, wxID_ANY,
                     "Show the slot name and the server address on the page and in the "
                     "broadcast window");
  stream_shows_connection_box_->SetValue(config.stream_shows_connection);

  auto* port_row = new wxBoxSizer(wxHORIZONTAL);
  port_row->Add(new wxStaticText(live_box, wxID_ANY, "Port:"), wxSizerFlags().CentreVertical());
  port_row->AddSpacer(FromDIP(6));
  port_row->Add(live_page_port_field_, wxSizerFlags().CentreVertical());
  port_row->AddSpacer(FromDIP(6));
  port_row->Add(
      new wxStaticText(live_box, wxID_ANY,
                       "(default " + std::to_string(AppConfig::kDefaultLivePagePort) + ")"),
      wxSizerFlags().CentreVertical());
  auto* address_row = new wxBoxSizer(wxHORIZONTAL);
  address_row->Add(new wxStaticText(live_box, wxID_ANY, "Address:"),
                   wxSizerFlags().CentreVertical());
  address_row->AddSpacer(FromDIP(6));
  address_row->Add(live_page_address_, wxSizerFlags(1).CentreVertical());
  live->Add(live_page_box_, wxSizerFlags().Border(wxALL));
  live->Add(port_row, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM));
  live->Add(address_row, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));
  live->Add(stream_shows_connection_box_, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM));
  // Called by hand for the first state, because setting the values above sends no check box event.
  // The switch, the port and the address must exist by now, as the method uses all three.
  ShowLivePageAddress();
  live_page_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowLivePageAddress(); });
  live_page_port_field_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { ShowLivePageAddress(); });
  // The arrows and typing report through different events; with both bound, the address also
  // follows a number while it is being typed.
  live_page_port_field_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowLivePageAddress(); });

  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(boxes, wxSizerFlags().DoubleBorder(wxALL));
  layout->Add(live, wxSizerFlags().Expand().DoubleBorder(wxLEFT | wxRIGHT | wxBOTTOM));
  layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL),
              wxSizerFlags().Expand().DoubleBorder(wxLEFT | wxRIGHT | wxBOTTOM));

  SetSizerAndFit(layout);
  Centre(wxBOTH);
}

// With no box to read, the configuration's own value comes back, so a caller that stores the
// result leaves the setting as it was.
bool SettingsDialog::GetShouldCheckForUpdates() const {
  if (should_check_for_updates_box_ == nullptr) {
    return GetTrackerConfig().should_check_for_updates;
  }
  return should_check_for_updates_box_->GetValue();
}

bool SettingsDialog::GetHybridAreas() const { return hybrid_areas_box_->GetValue(); }

bool SettingsDialog::GetShowHuntPanels() const { return show_hunt_panels_box_->GetValue(); }

bool SettingsDialog::GetShowLegend() const { return show_legend_box_->GetValue(); }

bool SettingsDialog::GetTrackerOnly() const { return tracker_only_box_->GetValue(); }

bool SettingsDialog::GetLivePage() const { return live_page_box_->GetValue(); }

int SettingsDialog::GetLivePagePort() const { return live_page_port_field_->GetValue(); }

bool SettingsDialog::GetStreamShowsConnection() const {
  return stream_shows_connection_box_->GetValue();
}

// Switching the page off greys the port out but keeps its number, which GetLivePagePort still
// returns.
void SettingsDialog::ShowLivePageAddress() {
  live_page_port_field_->Enable(live_page_box_->GetValue());
  // ChangeValue, unlike SetValue, sends no text event, so this update sets off no further
  // handlers.
  live_page_address_->ChangeValue(
      "http://127.0.0.1:" + std::to_string(live_page_port_field_->GetValue()) + "/");
}
