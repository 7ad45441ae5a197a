#include "ui/achievements_pane.h"

#include <wx/bitmap.h>

#include <algorithm>
#include <cmath>

#include "game_data/world.h"
#include "tracker/tracker_view.h"
#include "ui/utf8_text.h"

namespace {

constexpr int kTickSize = 16;
// The values are positions in the image list, so the constructor must add the pictures in this
// order.
enum Icon { kTick = 0, kNoTick = 1 };

// A black tick on a see-through square, or the see-through square alone; set pixel by pixel, as
// drawing on a picture with an alpha channel leaves the alpha of what it draws to the platform.
wxBitmap TickPicture(bool with_tick) {
  wxImage image(kTickSize, kTickSize);
  image.InitAlpha();
  const double tick[][2] = {{3.0, 8.5}, {6.5, 12.0}, {13.0, 4.0}};
  auto distance_to_tick = [&tick](double x, double y) {
    double nearest = 1e9;
    for (int i = 0; i < 2; ++i) {
      const double ax = tick[i][0], ay = tick[i][1];
      const double dx = tick[i + 1][0] - ax, dy = tick[i + 1][1] - ay;
      // The clamp keeps the nearest point on the stroke itself. For the pixel centre (0.5, 0.5), t
      // is negative on the first stroke and becomes 0, so the distance is measured to its end (3,
      // 8.5), about 8.4, and the pixel stays clear.
      const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return nearest;
  };
  for (int y = 0; y < kTickSize; ++y) {
    for (int x = 0; x < kTickSize; ++x) {
      image.SetRGB(x, y, 0, 0, 0);
      const bool on_tick = with_tick && distance_to_tick(x + 0.5, y + 0.5) <= 1.25;
      image.SetAlpha(x, y, on_tick ? 255 : 0);
    }
  }
  return wxBitmap(image);
}

// The relative luminance of a colour, as contrast ratios are worked out.
double Luminance(const wxColour& colour) {
  auto channel = [](unsigned char value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.Red()) + 0.7152 * channel(colour.Green()) +
         0.0722 * channel(colour.Blue());
}

}  // namespace

wxColour UnachievedTextColour(const wxColour& background) {
  // A dark brick red on a light list, a soft coral on a dark one.
  return Luminance(background) > 0.18 ? wxColour(168, 45, 45) : wxColour(240, 130, 120);
}

AchievementsPane::AchievementsPane(wxWindow* parent)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT),
      icons(kTickSize, kTickSize, true, 2) {
  icons.Add(TickPicture(true));
  icons.Add(TickPicture(false));
  SetImageList(&icons, wxIMAGE_LIST_SMALL);
  AppendColumn("", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);

  for (int panel_id : WorldAchievementPanels()) {
    achievement_names.push_back(WorldPanel(panel_id).achievement_name);
  }
  std::sort(achievement_names.begin(), achievement_names.end());
  achieved.assign(achievement_names.size(), false);

  for (size_t i = 0; i < achievement_names.size(); ++i) {
    const std::string& name = achievement_names[i];
    InsertItem(static_cast<long>(i), FromUtf8(name), kNoTick);
    SetItemTextColour(static_cast<long>(i), UnachievedTextColour(GetBackgroundColour()));
  }
  ShowHeader();
  column.emplace(*this, std::vector<bool>{true});
}

AchievementsPane::~AchievementsPane() = default;

void AchievementsPane::UpdateIndicators(const std::shared_ptr<const TrackerView>& view) {
  // The view lists the world's achievements in the rows' order.
  const std::vector<AchievementView>& achievements = view->achievements;
  for (size_t i = 0; i < achievement_names.size(); ++i) {
    const bool has = i < achievements.size() && achievements[i].done;
    if (has == achieved[i]) continue;
    achieved[i] = has;
    const long row = static_cast<long>(i);
    SetItemTextColour(row, has ? *wxBLACK : UnachievedTextColour(GetBackgroundColour()));
    SetItemImage(row, has ? kTick : kNoTick);
  }
  ShowHeader();
}

void AchievementsPane::ShowHeader() {
  const wxString header = GetHeader();
  if (header == shown_header) return;
  shown_header = header;
  wxListItem heading;
  heading.SetMask(wxLIST_MASK_TEXT);
  heading.SetText(header);
  SetColumn(0, heading);
  // The header's count may be wider than the names.
  if (column) column->Measure();
}

wxString AchievementsPane::GetHeader() const {
  // Counts rows, not distinct names: true, false, true gives "2 of 3".
  const auto count = std::count(achieved.begin(), achieved.end(), true);
  return wxString::Format(L"Achievements \u2014 %d of %d", static_cast<int>(count),
                          static_cast<int>(achieved.size()));
}

bool AchievementsPane::HasTick(long row) const {
  // A row outside the list, such as -1, gives false before the vector is indexed.
  return row >= 0 && static_cast<size_t>(row) < achieved.size() && achieved[row];
}
