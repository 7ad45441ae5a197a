#pragma once

// AchievementsPane: the list of the game's achievements beside the map, one row per achievement
// panel of the world, sorted by name, under a header that counts them ("Achievements — a of n").
// The slot has an achievement once the game's client has stored it or the location of a panel
// that carries it is checked. A row is black with a tick once the slot has the achievement, and
// a muted red without one while it has not. User-interface thread only.

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/side_pane.h"

// The text colour of an achievement still to get, for rows on this background: a red that is
// easy on the eye and still reads at 4.5:1 or more.
wxColour UnachievedTextColour(const wxColour& background);

class AchievementsPane : public wxListView, public SidePage {
 public:
  explicit AchievementsPane(wxWindow* parent);
  ~AchievementsPane() override;

  wxWindow* PageWindow() override { return this; }
  // Recolours every row as the view's achievements are done, and counts them.
  void UpdateIndicators(const std::shared_ptr<const TrackerView>& view) override;

  // Row i shows element i.
  const std::vector<std::string>& GetAchievementNames() const { return achievement_names; }
  // The header's text.
  wxString GetHeader() const;
  // Whether row i shows the tick.
  bool HasTick(long row) const;

 private:
  void ShowHeader();

  // Sorted byte-wise; two panels with the same achievement give two equal entries.
  std::vector<std::string> achievement_names;
  std::vector<bool> achieved;  // what each row shows
  wxImageList icons;           // the tick, and an empty picture of its size
  wxString shown_header;
  // As wide as the longest name or the header, or as the pane when that is narrower.
  std::optional<ColumnFitter> column;
};
