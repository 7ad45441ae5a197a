#pragma once

// AchievementsPane: the list of the game's achievements beside the map, one row per achievement
// panel of the world, sorted by name, under a header that counts them ("Achievements — a of n").
// A row is black with a tick once the slot has the achievement and red without one while it has
// not. User-interface thread only.

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "ui/side_pane.h"

class AchievementsPane : public wxListView, public SidePage {
 public:
  explicit AchievementsPane(wxWindow* parent);
  ~AchievementsPane() override;

  wxWindow* PageWindow() override { return this; }
  // Recolours every row from the slot's stored achievement values and counts them.
  void UpdateIndicators() override;

  // Row i shows element i.
  const std::vector<std::string>& GetAchievementNames() const { return achievement_names; }
  // The header's text.
  wxString GetHeader() const;
  // Whether row i shows the tick.
  bool HasTick(long row) const;

 private:
  // Sorted byte-wise; two panels with the same achievement give two equal entries.
  std::vector<std::string> achievement_names;
  std::vector<bool> achieved;  // what each row shows
  wxImageList icons;           // the tick, and an empty picture of its size
  wxString shown_header;
};
