#pragma once

// AchievementsPane: the list of the game's achievements beside the map, one row per achievement
// panel of the world, sorted by name. A row is black once the slot has the achievement and red
// while it has not. User-interface thread only.

#include <wx/listctrl.h>

#include <string>
#include <vector>

class AchievementsPane : public wxListView {
 public:
  explicit AchievementsPane(wxWindow* parent);
  ~AchievementsPane() override;

  // Recolours every row from the slot's stored achievement values.
  void UpdateIndicators();

  // Row i shows element i.
  const std::vector<std::string>& GetAchievementNames() const { return achievement_names; }

 private:
  // Sorted byte-wise; two panels with the same achievement give two equal entries.
  std::vector<std::string> achievement_names;
};
