#include "ui/achievements_pane.h"

#include <algorithm>

#include "slot_state/slot_state.h"
#include "game_data/world.h"

AchievementsPane::AchievementsPane(wxWindow* parent)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT) {
  AppendColumn("Achievement", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);

  for (int panel_id : WorldAchievementPanels()) {
    achievement_names.push_back(WorldPanel(panel_id).achievement_name);
  }
  std::sort(achievement_names.begin(), achievement_names.end());

  for (size_t i = 0; i < achievement_names.size(); ++i) {
    const std::string& name = achievement_names[i];
    InsertItem(static_cast<long>(i), wxString::FromUTF8(name.data(), name.size()));
  }
  SetColumnWidth(0, wxLIST_AUTOSIZE);

  UpdateIndicators();
}

AchievementsPane::~AchievementsPane() = default;

void AchievementsPane::UpdateIndicators() {
  for (size_t i = 0; i < achievement_names.size(); ++i) {
    SetItemTextColour(static_cast<long>(i),
                      HasAchievement(achievement_names[i]) ? *wxBLACK : *wxRED);
  }
}
