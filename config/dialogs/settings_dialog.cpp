/*
 * Builds the check boxes, loads each one from the configuration once, and lets the caller read
 * them back after the dialog closes. The update-check box may be absent: its pointer then stays
 * null, and the code that loads, lays out and reads it tests for that. The other boxes exist from
 * construction on.
 */
#include "config/dialogs/settings_dialog.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "config/app_config.h"

SettingsDialog::SettingsDialog(bool offer_update_check)
    : wxDialog(nullptr, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  // The boxes are created in the order they are shown, because wxWidgets moves the keyboard focus
  // through siblings in creation order.
  if (offer_update_check) {
    should_check_for_updates_box_ =
        new wxCheckBox(this, wxID_ANY, "Check for updates when the tracker opens");
  }
  hybrid_areas_box_ = new wxCheckBox(
      this, wxID_ANY, "Use two colors to show that an area has partial availability");
  show_hunt_panels_box_ = new wxCheckBox(this, wxID_ANY, "Show hunt panels");
  show_legend_box_ = new wxCheckBox(this, wxID_ANY, "Show the legend on the map");

  const AppConfig& config = GetTrackerConfig();
  if (should_check_for_updates_box_ != nullptr) {
    should_check_for_updates_box_->SetValue(config.should_check_for_updates);
  }
  hybrid_areas_box_->SetValue(config.hybrid_areas);
  show_hunt_panels_box_->SetValue(config.show_hunt_panels);
  show_legend_box_->SetValue(config.show_legend);

  // The platform's margins around the boxes and between them, and its gap above the buttons.
  auto* boxes = new wxBoxSizer(wxVERTICAL);
  for (wxCheckBox* box : {should_check_for_updates_box_, hybrid_areas_box_, show_hunt_panels_box_,
                          show_legend_box_}) {
    if (box == nullptr) continue;
    // A gap goes before every box but the first one actually added: four boxes get three gaps, and
    // without the update-check box the hybrid one starts the column with no gap.
    if (!boxes->IsEmpty()) boxes->AddSpacer(FromDIP(6));
    boxes->Add(box);
  }
  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(boxes, wxSizerFlags().DoubleBorder(wxALL));
  layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL),
              wxSizerFlags().Expand().DoubleBorder(wxLEFT | wxRIGHT | wxBOTTOM));

  // Centre works from the dialog's current size, so the fit has to come first.
  SetSizerAndFit(layout);
  Centre(wxBOTH);
}

bool SettingsDialog::GetShouldCheckForUpdates() const {
  if (should_check_for_updates_box_ == nullptr) {
    return GetTrackerConfig().should_check_for_updates;
  }
  return should_check_for_updates_box_->GetValue();
}

bool SettingsDialog::GetHybridAreas() const { return hybrid_areas_box_->GetValue(); }

bool SettingsDialog::GetShowHuntPanels() const { return show_hunt_panels_box_->GetValue(); }

bool SettingsDialog::GetShowLegend() const { return show_legend_box_->GetValue(); }
