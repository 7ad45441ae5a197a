// The Locations page in the main window, driven with real keys: Ctrl+F from the map puts the
// cursor in its search field, typing narrows the list, Enter centres the map on the area and pins
// its popup with the row highlighted, arrow keys and the menu key work in the list, a refresh
// keeps the selection and the scroll position, the page stays usable at the narrowest pane; and
// the View menu's key that hides the markers of done areas, read off the map's pixels. On the
// fixture world (tests/ui/map_world/) with the test pictures beside the program.

#include <gtest/gtest.h>
#include <wx/choicebk.h>
#include <wx/splitter.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "game_data/world.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/ui_test_support.h"
#include "ui/locations_pane.h"
#include "ui/side_pane.h"

namespace {

class LocationsPageWindow : public testing::Test {
 protected:
  void SetUp() override {
    WriteAssets();
    LoadMapWorld();
    ResetSlot();
    AppConfig& config = GetTrackerConfig();
    config.asked_to_check_for_updates = true;
    config.should_check_for_updates = false;
    config.hide_done_areas = false;
    config.locations_order = "map";
    if (wxGetMousePosition() != wxPoint(0, 0)) {
      ASSERT_TRUE(gui::MoveMouseTo(wxPoint(0, 0)));
    }
    frame_ = new TrackerFrame(TrackerModel::Threading::kCallerOnly);
    ASSERT_TRUE(gui::ShowAndWait(frame_));
    ASSERT_TRUE(gui::Activate(frame_));
    panel_ = frame_->GetMapPanel();
    pane_ = frame_->GetLocationsPane();
    ASSERT_NE(pane_, nullptr);
    list_ = pane_->GetList();
    Refresh();
  }

  void TearDown() override {
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  // What a server message brings: the model computes, and the window redraws.
  void Refresh() {
    frame_->GetModel().RecalculateReachability();
    frame_->RedrawViews();
    gui::Pump();
  }

  // The rows' texts as the list shows them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (long row = 0; row < list_->GetItemCount(); ++row) {
      rows.push_back(list_->GetItemText(row, 0).utf8_string());
    }
    return rows;
  }

  const AreaIndicator& Indicator(const std::string& area) const {
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (indicator.area_id == AreaId(area)) return indicator;
    }
    throw std::out_of_range(area);
  }

  // Ctrl+F from the map, and the text typed into the search field.
  void Find(const std::string& text) {
    panel_->SetFocusIgnoringChildren();
    ASSERT_TRUE(gui::PressKeys("ctrl+f"));
    ASSERT_TRUE(gui::PumpUntil([&] { return wxWindow::FindFocus() == pane_->GetSearchField(); }));
    ASSERT_TRUE(gui::TypeText(text));
    ASSERT_TRUE(gui::PumpUntil([&] { return pane_->GetSearchField()->GetValue() == text; }));
  }

  // Opens a row's menu with xdotool's `open` and takes its entry `entry` (from 1) with the
  // arrow keys; whether `done` holds then. The menu runs a loop of its own until it closes: the
  // input comes from another thread, and an Escape at the end closes a menu that was left open.
  bool ChooseFromMenu(const std::string& open, int entry, const std::function<bool()>& done) {
    std::string input = "xdotool " + open + " && sleep 0.5";
    for (int i = 0; i < entry; ++i) input += " && xdotool key Down && sleep 0.2";
    input += " && xdotool key Return && sleep 1 && xdotool key Escape";
    std::thread keys([input] { EXPECT_EQ(std::system(input.c_str()), 0); });
    const bool happened = gui::PumpUntil(done);
    keys.join();
    return happened;
  }
  // The same for the first entry, "Show on map", which pins the area's popup.
  bool ShowOnMapFromMenu(const std::string& open, const std::string& area) {
    return ChooseFromMenu(open, 1, [&] { return panel_->GetPinnedArea() == AreaId(area); });
  }

  wxWeakRef<TrackerFrame> frame_;
  TrackerPanel* panel_ = nullptr;
  LocationsPane* pane_ = nullptr;
  wxListView* list_ = nullptr;
};

}  // namespace

TEST_F(LocationsPageWindow, TypingNarrowsTheListAndEnterShowsTheRowOnTheMap) {
  // Before anything is typed: what is in reach, area by area.
  SidePane* side = frame_->GetSidePane();
  side->SetSelection(4);
  gui::Pump();
  EXPECT_EQ(list_->GetItemCount(), 35);
  EXPECT_EQ(Rows().front(), "Starting Room");
  EXPECT_EQ(list_->GetItemText(0, 1), "1");
  EXPECT_EQ(pane_->GetSummaryText(), "27 locations in reach");
  side->SetSelection(0);

  Find("long");
  // Ctrl+F brought the page up; the list holds what the search finds, of every state.
  EXPECT_EQ(side->GetSelection(), 4);
  // Long Hall's, A Room With A Remarkably Long Name's and the panel with the longest name.
  EXPECT_EQ(list_->GetItemCount(), 1 + 20 + 2 + 2);
  Find("long hall p07");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Long Hall", "   P07"}));
  EXPECT_EQ(pane_->GetSummaryText(), "1 location found");

  const wxPoint centre_before =
      wxPoint((Indicator("Long Hall").x1 + Indicator("Long Hall").x2) / 2,
              (Indicator("Long Hall").y1 + Indicator("Long Hall").y2) / 2);
  ASSERT_TRUE(gui::PressKeys("Return"));
  ASSERT_TRUE(gui::PumpUntil([&] { return panel_->GetPinnedArea() == AreaId("Long Hall"); }));
  AreaPopup* popup = panel_->GetPopup(AreaId("Long Hall"));
  ASSERT_TRUE(gui::PumpUntil([&] { return popup->IsShown(); }));
  EXPECT_EQ(popup->GetHighlightedLocation(), LocationId("Long Hall", "P07"));

  // The marker has come to the middle of the map, zoomed in, and is drawn there.
  const AreaIndicator& hall = Indicator("Long Hall");
  const wxSize size = panel_->GetClientSize();
  EXPECT_NEAR((hall.x1 + hall.x2) / 2, size.x / 2, 2);
  EXPECT_NEAR((hall.y1 + hall.y2) / 2, size.y / 2, 2);
  EXPECT_NE(centre_before, wxPoint(size.x / 2, size.y / 2));
  EXPECT_GT(panel_->GetMapView().width, size.x);
  const wxImage map_shot = ShotAfterRepaint(panel_);
  gui::SaveImage(map_shot, "locations_centred");
  EXPECT_EQ(ReadMarker(map_shot, hall), Marker::kAllInReach);

  // The popup shows the row it was opened for on the highlight's blue.
  const wxRect row = popup->GetHighlightedRowRect();
  ASSERT_FALSE(row.IsEmpty());
  const wxImage popup_shot = ShotAfterRepaint(popup);
  gui::SaveImage(popup_shot, "locations_popup");
  const auto highlight = [](const wxColour& colour) {
    return gui::IsNear(colour, wxColour(38, 70, 140));
  };
  EXPECT_GT(gui::CountPixels(popup_shot, row, highlight), row.width * row.height / 2);
  EXPECT_EQ(gui::CountPixels(popup_shot, wxRect(0, 0, popup_shot.GetWidth(), row.y), highlight), 0);

  // Escape empties the field: the page shows what is in reach again.
  pane_->GetSearchField()->SetFocus();
  ASSERT_TRUE(gui::PressKeys("Escape"));
  ASSERT_TRUE(gui::PumpUntil([&] { return list_->GetItemCount() == 35; }));

  // A click elsewhere on the map lets the popup go, and its highlight with it.
  ASSERT_TRUE(gui::ClickAt(panel_->ClientToScreen(wxPoint(4, 4))));
  ASSERT_TRUE(gui::PumpUntil([&] { return panel_->GetPinnedArea() == -1; }));
  EXPECT_EQ(popup->GetHighlightedLocation(), -1);
}

TEST_F(LocationsPageWindow, ArrowKeysMenuKeyAndARefreshThatKeepsTheSelection) {
  Find("hall");
  // Down from the field goes to the list; arrows move along it.
  ASSERT_TRUE(gui::PressKeys("Down"));
  ASSERT_TRUE(gui::PumpUntil([&] { return wxWindow::FindFocus() == list_; }));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(gui::PressKeys("Down"));
  ASSERT_TRUE(gui::PumpUntil([&] { return list_->GetFirstSelected() == 4; }));
  EXPECT_EQ(list_->GetItemText(4, 0), "   P04");

  // A location above it is checked: the same row stays selected, one place up in the search's
  // list of every state it is not (checked rows stay found).
  CheckLocations({LocationId("Long Hall", "P02")});
  Refresh();
  EXPECT_EQ(list_->GetItemText(list_->GetFirstSelected(), 0), "   P04");
  pane_->GetSearchField()->Clear();
  gui::Pump();
  // Without the search: P02 has gone, P04 is still the one selected.
  ASSERT_GE(list_->GetFirstSelected(), 0);
  EXPECT_EQ(list_->GetItemText(list_->GetFirstSelected(), 0), "   P04");
  // And checked in turn, the selection goes to the row that took its place.
  CheckLocations({LocationId("Long Hall", "P04")});
  Refresh();
  EXPECT_EQ(list_->GetItemText(list_->GetFirstSelected(), 0), "   P05");

  // Enter in the list shows the row on the map.
  list_->SetFocus();
  ASSERT_TRUE(gui::PumpUntil([&] { return wxWindow::FindFocus() == list_; }));
  ASSERT_TRUE(gui::PressKeys("Return"));
  ASSERT_TRUE(gui::PumpUntil([&] { return panel_->GetPinnedArea() == AreaId("Long Hall"); }));
  EXPECT_EQ(panel_->GetPopup(AreaId("Long Hall"))->GetHighlightedLocation(),
            LocationId("Long Hall", "P05"));
  panel_->HidePopups();

  // The menu key opens the selected row's menu, whose first entry is "Show on map".
  EXPECT_EQ(pane_->MenuFor(*pane_->SelectedRow()).front().first, "Show on map");
  list_->SetFocus();
  ASSERT_TRUE(gui::PumpUntil([&] { return wxWindow::FindFocus() == list_; }));
  ASSERT_TRUE(ShowOnMapFromMenu("key Menu", "Long Hall"));
  EXPECT_EQ(panel_->GetPopup(AreaId("Long Hall"))->GetHighlightedLocation(),
            LocationId("Long Hall", "P05"));
  panel_->HidePopups();

  // A right click on another row opens that row's menu.
  ASSERT_EQ(list_->GetItemText(3, 0), "   GO");
  wxRect row;
  ASSERT_TRUE(list_->GetItemRect(3, row));
  const wxPoint at = list_->ClientToScreen(wxPoint(row.x + 20, row.y + row.height / 2));
  ASSERT_TRUE(ShowOnMapFromMenu(
      "mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 3", "Hub Room"));
  EXPECT_EQ(panel_->GetPopup(AreaId("Hub Room"))->GetHighlightedLocation(),
            LocationId("Hub Room", "GO"));
  panel_->HidePopups();

  // The second entry shows the way to a location's row; an area's row offers it disabled.
  // (Commands added after them come later in the menu.)
  using Entries = std::vector<std::pair<wxString, bool>>;
  const std::vector<LocationsPageRow>& rows = pane_->GetPage().rows;
  const auto first_two = [&](const LocationsPageRow& offered) {
    Entries entries = pane_->MenuFor(offered);
    entries.resize(std::min<size_t>(entries.size(), 2));
    return entries;
  };
  EXPECT_EQ(first_two(rows[3]), (Entries{{"Show on map", true}, {"Show the way", true}}));
  EXPECT_EQ(first_two(rows[2]), (Entries{{"Show on map", true}, {"Show the way", false}}));
  ASSERT_TRUE(ChooseFromMenu(
      "mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 3", 2,
      [&] { return panel_->GetRouteLocation() == LocationId("Hub Room", "GO"); }));
  EXPECT_FALSE(panel_->GetRoute().steps.empty());
}

TEST_F(LocationsPageWindow, ARefreshKeepsTheScrollPosition) {
  frame_->GetSidePane()->SetSelection(4);
  gui::Pump();
  // Scrolled a little way down, not to the end, where the list itself would keep the last rows
  // in view.
  const int per_page = list_->GetCountPerPage();
  ASSERT_LT(per_page + 8, list_->GetItemCount());
  list_->EnsureVisible(8 + per_page - 1);
  gui::Pump();
  const long top = list_->GetTopItem();
  ASSERT_EQ(top, 8);
  const wxString top_text = list_->GetItemText(top, 0);
  // Rows above the top one go away: the same row stays on top.
  CheckLocations({LocationId("Starting Room", "REACHABLE"), LocationId("Done Room", "DONE")});
  Refresh();
  EXPECT_EQ(list_->GetItemText(list_->GetTopItem(), 0), top_text);
}

TEST_F(LocationsPageWindow, TheNarrowestPaneKeepsEveryControlAndTheCountsInView) {
  frame_->GetSidePane()->SetSelection(4);
  frame_->GetSplitter()->SetSashPosition(SidePane::kSmallestWidth);
  ASSERT_TRUE(gui::PumpUntil([&] { return pane_->GetSize().x <= SidePane::kSmallestWidth; }));
  gui::PumpFor(std::chrono::milliseconds(100));
  const int width = pane_->GetClientSize().x;
  for (wxWindow* control :
       {static_cast<wxWindow*>(pane_->GetSearchField()),
        static_cast<wxWindow*>(pane_->GetOrderChoice()), static_cast<wxWindow*>(list_)}) {
    EXPECT_LE(control->GetRect().GetRight(), width) << control->GetName();
    EXPECT_GT(control->GetSize().x, width / 2) << control->GetName();
  }
  // The names give way, the counts do not.
  const int rows_width = list_->GetClientSize().x;
  EXPECT_GE(list_->GetColumnWidth(0), kNarrowestColumn - 16);
  EXPECT_LE(list_->GetColumnWidth(0) + list_->GetColumnWidth(1), rows_width);
  int count_width = 0, count_height = 0;
  wxFont bold = list_->GetFont();
  bold.MakeBold();
  list_->GetTextExtent("20", &count_width, &count_height, nullptr, nullptr, &bold);
  EXPECT_GE(list_->GetColumnWidth(1), count_width + 8);
  gui::SaveImage(gui::GrabWindow(pane_), "locations_narrow");
}

TEST_F(LocationsPageWindow, TheViewMenusKeyHidesTheMarkersOfDoneAreas) {
  CheckLocations({LocationId("Hub Room", "GO")});
  Refresh();
  const AreaIndicator hub = Indicator("Hub Room");
  wxImage shot = ShotAfterRepaint(panel_);
  ASSERT_EQ(ReadMarker(shot, hub), Marker::kDone);
  const wxRect marker(hub.x1, hub.y1, hub.x2 - hub.x1, hub.y2 - hub.y1);
  const auto map_colour = [](const wxColour& colour) { return gui::IsNear(colour, kMapColour); };

  panel_->SetFocusIgnoringChildren();
  ASSERT_TRUE(gui::PressKeys("ctrl+h"));
  ASSERT_TRUE(gui::PumpUntil([] { return GetTrackerConfig().hide_done_areas; }));
  shot = ShotAfterRepaint(panel_);
  gui::SaveImage(shot, "done_hidden");
  // Only the map where the marker was, and the others as they were.
  EXPECT_EQ(gui::CountPixels(shot, marker, map_colour), marker.width * marker.height);
  EXPECT_FALSE(Indicator("Hub Room").active);
  EXPECT_EQ(ReadMarker(shot, Indicator("Done Room")), Marker::kAllInReach);
  EXPECT_NE(ReadWholeFile(GetTrackerConfig().file_path).find("hide_done_areas: true"),
            std::string::npos);

  ASSERT_TRUE(gui::PressKeys("ctrl+h"));
  ASSERT_TRUE(gui::PumpUntil([] { return !GetTrackerConfig().hide_done_areas; }));
  EXPECT_EQ(ReadMarker(ShotAfterRepaint(panel_), Indicator("Hub Room")), Marker::kDone);
}
