// The map panel on a real X server: the fitted map with its black bars, the markers for the
// slot's locations, the victory and hunt rules, where the popups go and how the pointer opens,
// pins and closes them, the rings of new locations in reach, the legend, the dimmed picture of a
// lost connection, and zooming and panning.

#include <gtest/gtest.h>
#include <wx/brush.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/ui_test_support.h"
#include "util/paths.h"

using gui::milliseconds;

namespace {

bool IsBlack(const wxColour& colour) { return gui::IsNear(colour, *wxBLACK, 0); }
bool IsMap(const wxColour& colour) { return gui::IsNear(colour, kMapColour, 0); }

class MapPanel : public MapPanelTest {
 protected:
  void TearDown() override {
    MapPanelTest::TearDown();
    if (map_replaced_) WriteAssets();
  }

  // Puts this picture in place of the plain map for the rest of the test; the plain map is back
  // for the next one.
  void UseMap(const wxImage& map) {
    map_replaced_ = true;
    ASSERT_TRUE(map.SaveFile(GetAbsolutePath("assets/lingo_map.png"), wxBITMAP_TYPE_PNG));
  }

  static wxImage PlainMap(wxSize size) {
    wxImage map(size);
    map.SetRGB(wxRect(size), kMapColour.Red(), kMapColour.Green(), kMapColour.Blue());
    return map;
  }

  void ExpectMarker(const wxImage& shot, const std::string& area, std::optional<Marker> marker) {
    SCOPED_TRACE(area + " should be " + (marker ? NameOf(*marker) : "absent"));
    const AreaIndicator& indicator = Indicator(area);
    if (!marker) {
      EXPECT_FALSE(indicator.active);
      return;
    }
    ASSERT_TRUE(indicator.active);
    ASSERT_EQ(indicator.y2 - indicator.y1, indicator.x2 - indicator.x1);
    EXPECT_EQ(ReadMarker(shot, indicator), *marker)
        << NameOf(ReadMarker(shot, indicator)) << gui::SaveImage(shot, "marker");
  }

  // Nothing but the map, the bars and the active markers (with their outlines and rings) is
  // drawn.
  int PixelsOutsideMarkers(const wxImage& shot) {
    int outside = 0;
    for (int y = 0; y < shot.GetHeight(); ++y) {
      for (int x = 0; x < shot.GetWidth(); ++x) {
        wxColour colour = gui::ColourAt(shot, x, y);
        if (IsBlack(colour) || IsMap(colour)) continue;
        bool in_marker = false;
        for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
          const int margin = indicator.ring_until ? RingMargin(indicator.x2 - indicator.x1) : 3;
          in_marker |= indicator.active && indicator.x1 - margin <= x &&
                       x < indicator.x2 + margin && indicator.y1 - margin <= y &&
                       y < indicator.y2 + margin;
        }
        outside += in_marker ? 0 : 1;
      }
    }
    return outside;
  }

  // xdotool's synchronous move waits for a motion, so it is only asked for one that happens. A
  // pointer that an earlier test left at the point is moved off it first: a window that has come
  // up under it since has not seen it arrive.
  static void PointerTo(wxPoint screen_point) {
    if (wxGetMousePosition() == screen_point) {
      ASSERT_TRUE(gui::MoveMouseTo(screen_point + wxPoint(1, 1)));
    }
    ASSERT_TRUE(gui::MoveMouseTo(screen_point));
  }

  // A screen point inside the marker's upper-left quarter.
  wxPoint OnMarker(const std::string& area) {
    const AreaIndicator& indicator = Indicator(area);
    return panel_->ClientToScreen(wxPoint(indicator.x1 + 6, indicator.y1 + 6));
  }

  std::vector<int> ShownPopups() {
    std::vector<int> shown;
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (indicator.popup != nullptr && indicator.popup->IsShown()) {
        shown.push_back(indicator.area_id);
      }
    }
    return shown;
  }

  bool PopupsShownAre(const std::vector<std::string>& areas) {
    std::vector<int> ids;
    for (const std::string& area : areas) ids.push_back(AreaId(area));
    return gui::PumpUntil([&] { return ShownPopups() == ids; }, milliseconds(3000));
  }

  bool map_replaced_ = false;
};

// The 1001 x 300 panel shows the 800 x 400 map at 600 x 300 from x 200: markers 55 wide
// (74 * 600 / 800, truncated) with outlines 3 wide, and map positions scaled by 3/4.
const wxSize kWidePanel(1001, 300);

}  // namespace

TEST_F(MapPanel, TheMapKeepsItsAspectBetweenBlackBarsAtEverySize) {
  Open(kWidePanel);
  wxImage shot = Update();
  gui::SaveImage(shot, "wide_panel");
  // Bars left and right; the right one a pixel wider, since 1001 - 600 is odd.
  for (int y : {5, 130, 230}) {
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, 0, y)));
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, 199, y)));
    EXPECT_TRUE(IsMap(gui::ColourAt(shot, 200, y)));
    EXPECT_TRUE(IsMap(gui::ColourAt(shot, 799, y)));
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, 800, y)));
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, 1000, y)));
  }
  const AreaIndicator& start = Indicator("Starting Room");  // map centre (100, 100)
  EXPECT_EQ((std::vector<int>{start.x1, start.y1, start.x2, start.y2}),
            (std::vector<int>{247, 47, 302, 102}));

  // Taller than the map: bars above and below, 175 each. Only the repaint notices the new size.
  Resize(wxSize(500, 600));
  shot = ShotAfterRepaint(panel_);
  gui::SaveImage(shot, "tall_panel");
  for (int x : {5, 120, 300}) {
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, x, 0)));
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, x, 174)));
    EXPECT_TRUE(IsMap(gui::ColourAt(shot, x, 175)));
    EXPECT_TRUE(IsMap(gui::ColourAt(shot, x, 424)));
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, x, 425)));
    EXPECT_TRUE(IsBlack(gui::ColourAt(shot, x, 599)));
  }
  // Markers 46 wide (74 * 500 / 800), the map's top at 175.
  EXPECT_EQ((std::vector<int>{start.x1, start.y1, start.x2, start.y2}),
            (std::vector<int>{39, 214, 85, 260}));
  ExpectMarker(shot, "Starting Room", Marker::kSomeInReach);
}

TEST_F(MapPanel, SeeThroughPartsOfTheMapAreBlackLikeTheBars) {
  // The map's right half fully transparent.
  wxImage image = PlainMap(kMapSize);
  image.InitAlpha();
  for (int y = 0; y < kMapSize.y; ++y) {
    for (int x = 0; x < kMapSize.x; ++x) image.SetAlpha(x, y, x < kMapSize.x / 2 ? 255 : 0);
  }
  UseMap(image);
  Open(kWidePanel);
  wxImage shot = Update();
  EXPECT_TRUE(IsBlack(gui::ColourAt(shot, 5, 5)));
  EXPECT_TRUE(IsMap(gui::ColourAt(shot, 250, 5)));
  EXPECT_TRUE(IsBlack(gui::ColourAt(shot, 700, 5)));
}

TEST_F(MapPanel, MarkersShowWhetherTheUncheckedLocationsAreInReach) {
  struct Case {
    const char* what;
    std::function<void()> change;  // applied to the slot and settings of the case before
    std::map<std::string, std::optional<Marker>> expected;
  };
  const Case cases[] = {
      {"nothing checked",
       [] {},
       {{"Starting Room", Marker::kSomeInReach},  // REACHABLE, and SEALED out of reach
        {"Hub Room", Marker::kAllInReach},
        {"Sealed Room", Marker::kNoneInReach},
        {"Done Room", Marker::kAllInReach},
        {"Hunt Room", std::nullopt},  // its only location is a hunt panel
        {"Far Corner", Marker::kAllInReach}}},
      {"every location of two areas checked",
       [] {
         CheckLocations({LocationId("Done Room", "DONE"), LocationId("Hub Room", "GO")});
       },
       {{"Done Room", Marker::kDone}, {"Hub Room", Marker::kDone}}},
      {"the reachable one checked, the other not",
       [] { CheckLocations({LocationId("Starting Room", "REACHABLE")}); },
       {{"Starting Room", Marker::kNoneInReach}}},
      {"hybrid markers on, for an area with both kinds",
       [] {
         ResetSlot();
         RecalculateReachability();
         GetTrackerConfig().hybrid_areas = true;
       },
       {{"Starting Room", Marker::kHybrid},
        {"Hub Room", Marker::kAllInReach},
        {"Sealed Room", Marker::kNoneInReach}}},
      {"hunt panels shown",
       [] { GetTrackerConfig().show_hunt_panels = true; },
       {{"Hunt Room", Marker::kAllInReach}}},
      {"the hunt panel solved",
       [] { StoreSlotValue("Hunt|" + std::to_string(LocationId("Hunt Room", "TREASURE")), true); },
       {{"Hunt Room", Marker::kDone}}},
      {"hunt panels hidden again",
       [] { GetTrackerConfig().show_hunt_panels = false; },
       {{"Hunt Room", std::nullopt}, {"Starting Room", Marker::kHybrid}}},
  };
  Open(kWidePanel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    wxImage shot = Update();
    for (const auto& [area, marker] : c.expected) ExpectMarker(shot, area, marker);
    EXPECT_EQ(PixelsOutsideMarkers(shot), 0) << gui::SaveImage(shot, "markers");
  }
}

TEST_F(MapPanel, TheVictoryLocationCountsAsCheckedExactlyWhenTheGoalIsReached) {
  // The area's other location, BOTTOM, is checked in every case; THE END is out of reach, no
  // check of the standard set, and the goal while the victory condition is 0.
  struct Case {
    const char* what;
    nlohmann::json options;
    bool end_checked;
    int client_status;  // 0: none stored
    Marker expected;
  };
  const Case cases[] = {
      {"goal not reached", {}, false, 0, Marker::kNoneInReach},
      {"THE END checked as a location, goal not reached", {}, true, 20, Marker::kNoneInReach},
      {"goal reached", {}, false, 30, Marker::kDone},
      {"goal reached, every panel a location", {{"location_checks", 2}}, false, 30, Marker::kDone},
      {"every panel a location, THE END checked, goal not reached",
       {{"location_checks", 2}},
       true,
       0,
       Marker::kNoneInReach},
      {"another goal: THE END is an ordinary panel outside the standard set",
       {{"victory_condition", 1}},
       false,
       0,
       Marker::kDone},
  };
  Open(kWidePanel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSlot(c.options);
    CheckLocations({LocationId("Orange Tower Seventh Floor", "BOTTOM")});
    if (c.end_checked) CheckLocations({LocationId("Orange Tower Seventh Floor", "THE END")});
    if (c.client_status != 0) StoreClientStatus(c.client_status);
    RecalculateReachability();
    ExpectMarker(Update(), "Orange Tower Seventh Floor", c.expected);
  }
}

// Hovering over every marker in turn: each popup opens beside its marker and the marker's ring
// room, on the side with more room, inside the panel and never taller than it; a list that is
// cut says how many rows it has and shows its scroll bar.
TEST_F(MapPanel, PopupsOpenBesideTheirMarkersInsideThePanel) {
  Open(kWidePanel);
  Update();
  const wxRect panel(panel_->GetClientSize());
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (!indicator.active) continue;
    const std::string area = WorldArea(indicator.area_id).name;
    SCOPED_TRACE(area);
    PointerTo(OnMarker(area));
    ASSERT_TRUE(PopupsShownAre({area}));
    ASSERT_NE(indicator.popup, nullptr);
    const wxRect popup = indicator.popup->GetRect();
    const int ring = RingMargin(indicator.x2 - indicator.x1);
    const wxRect marker(indicator.x1 - ring, indicator.y1 - ring,
                        indicator.x2 - indicator.x1 + 2 * ring,
                        indicator.y2 - indicator.y1 + 2 * ring);
    EXPECT_FALSE(popup.Intersects(marker));
    EXPECT_TRUE(panel.Contains(popup));
    // Beside it: to the right when there is more room there, else to the left.
    const bool more_room_right = panel.width - indicator.x2 > indicator.x1;
    if (more_room_right) {
      EXPECT_GE(popup.GetLeft(), indicator.x2) << popup.GetLeft();
    } else {
      EXPECT_LE(popup.GetRight(), indicator.x1) << popup.GetRight();
    }
    const wxSize content = indicator.popup->GetContentSize();
    EXPECT_EQ(indicator.popup->GetClientSize().y, std::min(content.y, panel.height));
  }

  // Long Hall's twenty rows are taller than the panel: cut to its height, the title saying how
  // many rows there are, a scroll bar beside the rows, 5 pixels a step.
  AreaPopup* hall = Popup("Long Hall");
  PointerTo(OnMarker("Long Hall"));
  ASSERT_TRUE(PopupsShownAre({"Long Hall"}));
  EXPECT_TRUE(hall->IsCut());
  EXPECT_EQ(hall->GetTitle(), L"Long Hall \u2014 0 of 20");
  EXPECT_EQ(hall->GetCutNote(), "20 rows, scroll for more");
  EXPECT_GT(hall->GetContentSize().y, 300);
  EXPECT_EQ(hall->GetSize().y, 300);
  EXPECT_EQ(hall->GetPosition().y, 0);
  int step_x = 0, step_y = 0;
  hall->GetScrollPixelsPerUnit(&step_x, &step_y);
  EXPECT_EQ(step_y, 5);
  EXPECT_TRUE(gui::PumpUntil([&] { return hall->GetClientSize().x == hall->GetContentSize().x; }))
      << hall->GetClientSize().x << " " << hall->GetContentSize().x << " virtual "
      << hall->GetVirtualSize().x << "x" << hall->GetVirtualSize().y << " size "
      << hall->GetSize().x << "x" << hall->GetSize().y << " bar " << hall->HasScrollbar(wxVERTICAL)
      << " range " << hall->GetScrollRange(wxVERTICAL) << " thumb "
      << hall->GetScrollThumb(wxVERTICAL);
  // The scroll bar is the strip beside the rows, drawn by the toolkit, not the list's black.
  const wxImage window = gui::GrabScreen(hall->GetScreenRect());
  const wxRect bar(hall->GetClientSize().x, 0, hall->GetSize().x - hall->GetClientSize().x,
                   hall->GetSize().y);
  ASSERT_GT(bar.width, 4);
  EXPECT_GT(gui::CountPixels(window, bar, [](const wxColour& c) { return !IsBlack(c); }),
            bar.width * bar.height / 2)
      << gui::SaveImage(window, "cut_popup");
  auto first_icon_top = [&] {
    wxImage picture = ShotAfterRepaint(hall);
    return gui::BoundingBox(
               picture, [](const wxColour& c) { return gui::IsNear(c, kUncheckedIconColour, 0); })
        .GetTop();
  };
  int before = first_icon_top();
  hall->Scroll(0, 4);
  EXPECT_EQ(first_icon_top(), before - 20);

  // A list that fits says nothing of its rows.
  EXPECT_FALSE(Popup("Hub Room")->IsCut());
  EXPECT_EQ(Popup("Hub Room")->GetCutNote(), "");
}

TEST_F(MapPanel, PopupsFollowThePointerAndAClickPinsOne) {
  Open(kWidePanel);
  Update();
  PointerTo(OnMarker("Hub Room"));
  ASSERT_TRUE(PopupsShownAre({"Hub Room"}));
  wxImage shot = ShotAfterRepaint(panel_);
  wxRect popup_rect = Popup("Hub Room")->GetRect();
  EXPECT_GT(gui::CountPixels(shot, popup_rect, IsWhitish), 20);  // its title over the map
  EXPECT_GT(gui::CountPixels(shot, popup_rect, IsBlack), popup_rect.width * 10);

  PointerTo(OnMarker("Sealed Room"));
  EXPECT_TRUE(PopupsShownAre({"Sealed Room"}));
  // The left bar: no marker there.
  PointerTo(panel_->ClientToScreen(wxPoint(100, 150)));
  EXPECT_TRUE(PopupsShownAre({}));
  // Where the hunt-only area's marker would be, had it been drawn: nothing opens.
  PointerTo(panel_->ClientToScreen(wxPoint(247 + 10, 159 + 10)));
  gui::PumpFor(milliseconds(200));
  EXPECT_TRUE(ShownPopups().empty());

  // Out of the panel, straight from a marker: the popup goes with the pointer.
  PointerTo(OnMarker("Hub Room"));
  ASSERT_TRUE(PopupsShownAre({"Hub Room"}));
  PointerTo(panel_->ClientToScreen(wxPoint(500, 340)));
  EXPECT_TRUE(PopupsShownAre({}));

  // A click keeps it open while the pointer goes elsewhere, even out of the panel, and onto the
  // popup itself; a click elsewhere lets it go.
  ASSERT_TRUE(gui::ClickAt(OnMarker("Long Hall")));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetPinnedArea() == AreaId("Long Hall"); }));
  PointerTo(OnMarker("Hub Room"));
  EXPECT_TRUE(PopupsShownAre({"Hub Room", "Long Hall"}));
  PointerTo(panel_->ClientToScreen(wxPoint(500, 340)));
  EXPECT_TRUE(PopupsShownAre({"Long Hall"}));
  PointerTo(Popup("Long Hall")->GetScreenRect().GetPosition() + wxPoint(5, 5));
  gui::PumpFor(milliseconds(200));
  EXPECT_TRUE(PopupsShownAre({"Long Hall"}));
  ASSERT_TRUE(gui::ClickAt(panel_->ClientToScreen(wxPoint(100, 150))));
  EXPECT_TRUE(PopupsShownAre({}));
  EXPECT_EQ(panel_->GetPinnedArea(), -1);

  // Pinned, then closed from outside (the window losing the focus, a dialog opening).
  ASSERT_TRUE(gui::ClickAt(OnMarker("Sealed Room")));
  ASSERT_TRUE(PopupsShownAre({"Sealed Room"}));
  panel_->HidePopups();
  EXPECT_TRUE(ShownPopups().empty());
  EXPECT_EQ(panel_->GetPinnedArea(), -1);
}

// The popup says under its title how to keep it open, and once pinned how to close it, without
// changing its size; whatever was scrolled, a list opens at its top.
TEST_F(MapPanel, APopupSaysHowToKeepItOpenAndReopensAtItsTop) {
  Open(kWidePanel);
  Update();
  AreaPopup* hall = Popup("Long Hall");
  auto note_band = [&](const wxImage& picture) {
    // Between the title with the cut note and the first row's icon.
    const wxRect icon = gui::BoundingBox(
        picture, [](const wxColour& c) { return gui::IsNear(c, kUncheckedIconColour, 0); });
    return wxRect(0, icon.GetTop() - 10 - 2 * hall->GetCharHeight(), picture.GetWidth(),
                  2 * hall->GetCharHeight());
  };
  auto grey_note = [](const wxColour& c) {
    return c.Red() > 60 && c.Red() < 200 && std::abs(c.Red() - c.Blue()) < 8;
  };

  PointerTo(OnMarker("Long Hall"));
  ASSERT_TRUE(PopupsShownAre({"Long Hall"}));
  EXPECT_EQ(hall->GetPinNote(), "Click the marker to keep this list open");
  const wxSize size = hall->GetSize();
  const wxImage hovered = ShotAfterRepaint(hall);
  const wxRect band = note_band(hovered);
  EXPECT_GT(gui::CountPixels(hovered, band, grey_note), 40) << gui::SaveImage(hovered, "pin_note");

  // Elsewhere on the marker: xdotool waits for a motion that a click where the pointer is lacks.
  ASSERT_TRUE(gui::ClickAt(OnMarker("Long Hall") + wxPoint(5, 5)));
  ASSERT_TRUE(gui::PumpUntil([&] { return hall->IsPinned(); }));
  EXPECT_EQ(hall->GetPinNote(), "Kept open: click elsewhere on the map to close");
  EXPECT_EQ(hall->GetSize(), size);
  const wxImage pinned = ShotAfterRepaint(hall);
  EXPECT_GT(gui::CountPixels(pinned, band, grey_note), 40);
  EXPECT_NE(gui::CountPixels(pinned, band, grey_note), gui::CountPixels(hovered, band, grey_note))
      << gui::SaveImage(pinned, "pinned_note");

  // Scrolled down while pinned, closed, and opened again: at the top, the title in view.
  hall->Scroll(0, 40);
  ASSERT_TRUE(gui::ClickAt(panel_->ClientToScreen(wxPoint(100, 150))));
  ASSERT_TRUE(PopupsShownAre({}));
  EXPECT_FALSE(hall->IsPinned());
  PointerTo(OnMarker("Long Hall"));
  ASSERT_TRUE(PopupsShownAre({"Long Hall"}));
  EXPECT_EQ(hall->GetViewStart(), wxPoint(0, 0));
  const wxImage reopened = ShotAfterRepaint(hall);
  EXPECT_EQ(gui::CountPixels(reopened, band, grey_note), gui::CountPixels(hovered, band, grey_note))
      << gui::SaveImage(reopened, "reopened");
}

// Locations that come in reach ring their areas' markers until the pointer visits them or their
// time is up; what a connection brings at first is the slot as it was and rings nothing.
TEST_F(MapPanel, AreasThatGainLocationsInReachWearARingForAWhile) {
  auto id = [](const char* room, const char* panel) { return int64_t{LocationId(room, panel)}; };
  Open(kWidePanel);
  panel_->SetRingLifetime(std::chrono::milliseconds(1500));
  // A Connected names the slot's locations, and its item list arrives.
  GetSlotState().SetGame({"0.6.2", "seed", "Player", 1});
  GetSlotState().RecordReceivedItems({{444, -2, 1, 0}});
  NameSlotLocations({id("Starting Room", "REACHABLE"), id("Starting Room", "SEALED"),
                     id("Hub Room", "GO"), id("Sealed Room", "DOOMED")},
                    {});
  wxImage shot = Update();
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    EXPECT_FALSE(indicator.ring_until) << WorldArea(indicator.area_id).name;
  }
  EXPECT_EQ(panel_->GetProgress().new_in_reach, 0);
  EXPECT_EQ(panel_->GetProgress().total, 4);
  EXPECT_EQ(panel_->GetProgress().in_reach, 2);

  // Two more of the slot's locations count now, both in reach: SAME in Starting Room and X in
  // the long-named room; nothing else changed.
  NameSlotLocations({id("Starting Room", "REACHABLE"), id("Starting Room", "SEALED"),
                     id("Starting Room", "SAME"), id("Hub Room", "GO"), id("Sealed Room", "DOOMED"),
                     id("A Room With A Remarkably Long Name", "X")},
                    {});
  shot = Update();
  gui::SaveImage(shot, "rings");
  EXPECT_EQ(panel_->GetProgress().new_in_reach, 2);
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    const std::string name = WorldArea(indicator.area_id).name;
    const bool gained = name == "Starting Room" || name == "A Room With A Remarkably Long Name";
    EXPECT_EQ(indicator.ring_until.has_value(), gained) << name;
    if (!indicator.active) continue;
    // The ring: white just outside the marker's edges, around all four sides.
    const int gap = 3 + std::max(3, (indicator.x2 - indicator.x1) / 10) / 2;
    const int mid_x = (indicator.x1 + indicator.x2) / 2;
    const int mid_y = (indicator.y1 + indicator.y2) / 2;
    const wxPoint sides[] = {{indicator.x1 - gap, mid_y},
                             {indicator.x2 - 1 + gap, mid_y},
                             {mid_x, indicator.y1 - gap},
                             {mid_x, indicator.y2 - 1 + gap}};
    for (const wxPoint& side : sides) {
      EXPECT_EQ(IsWhitish(gui::ColourAt(shot, side.x, side.y)), gained)
          << name << " at " << side.x << "," << side.y;
    }
  }
  EXPECT_EQ(PixelsOutsideMarkers(shot), 0);

  // The pointer takes the ring off the marker it visits; the other one's time runs out.
  PointerTo(OnMarker("Starting Room"));
  EXPECT_TRUE(gui::PumpUntil([&] { return !Indicator("Starting Room").ring_until; }));
  EXPECT_TRUE(Indicator("A Room With A Remarkably Long Name").ring_until);
  EXPECT_TRUE(
      gui::PumpUntil([&] { return !Indicator("A Room With A Remarkably Long Name").ring_until; },
                     milliseconds(5000)));
  PointerTo(panel_->ClientToScreen(wxPoint(100, 150)));
  shot = ShotAfterRepaint(panel_);
  const AreaIndicator& long_name = Indicator("A Room With A Remarkably Long Name");
  EXPECT_FALSE(IsWhitish(gui::ColourAt(shot, long_name.x1 - 4, (long_name.y1 + long_name.y2) / 2)));

  // Another game: its first state rings nothing.
  GetSlotState().SetGame({"0.6.2", "another seed", "Player", 1});
  NameSlotLocations({id("Hub Room", "GO"), id("Done Room", "DONE")}, {});
  Update();
  EXPECT_EQ(panel_->GetProgress().new_in_reach, 0);
}

TEST_F(MapPanel, TheLegendExplainsTheMarkersAndTheSettingsHideIt) {
  GetTrackerConfig().show_legend = true;
  Open(wxSize(1001, 600));
  wxImage shot = Update();
  gui::SaveImage(shot, "legend");
  const wxRect legend = panel_->GetLegendRect();
  ASSERT_FALSE(legend.IsEmpty());
  // In the bottom-left corner, a few pixels in.
  EXPECT_EQ(legend.GetLeft(), 8);
  EXPECT_EQ(legend.GetBottom(), 600 - 1 - 8);
  // One sample of each state's colour, the ring's white and the names' white text.
  for (MarkerState state : {MarkerState::kAllInReach, MarkerState::kSomeInReach,
                            MarkerState::kNoneInReach, MarkerState::kDone}) {
    EXPECT_GT(
        gui::CountPixels(shot, legend, [&](const wxColour& c) { return c == MarkerColour(state); }),
        20);
  }
  EXPECT_GT(gui::CountPixels(shot, legend, IsWhitish), 200);

  // The pointer over the legend opens no popup, whatever marker is under it.
  PointerTo(panel_->ClientToScreen(legend.GetTopLeft() + wxPoint(10, 10)));
  gui::PumpFor(milliseconds(200));
  EXPECT_TRUE(ShownPopups().empty());

  GetTrackerConfig().show_legend = false;
  shot = Update();
  EXPECT_TRUE(panel_->GetLegendRect().IsEmpty());
  EXPECT_EQ(PixelsOutsideMarkers(shot), 0);
}

TEST_F(MapPanel, ALostConnectionDimsThePictureAndSaysWhy) {
  Open(kWidePanel);
  const wxImage bright = Update();
  panel_->SetDimmed(true);
  const wxImage dim = Update();
  gui::SaveImage(dim, "dimmed");
  // The map and every marker darker, by the same share.
  const AreaIndicator& hub = Indicator("Hub Room");
  for (const wxPoint& p :
       {wxPoint(250, 280), wxPoint((hub.x1 + hub.x2) / 2, (hub.y1 + hub.y2) / 2)}) {
    const wxColour before = gui::ColourAt(bright, p.x, p.y);
    const wxColour after = gui::ColourAt(dim, p.x, p.y);
    EXPECT_NEAR(after.Red(), before.Red() * (255 - 140) / 255, 2) << p.x << "," << p.y;
    EXPECT_NEAR(after.Blue(), before.Blue() * (255 - 140) / 255, 2) << p.x << "," << p.y;
  }
  // The note at the top, white on its dark box.
  EXPECT_GT(gui::CountPixels(dim, wxRect(0, 0, 1001, 40), IsWhitish), 100);
  panel_->SetDimmed(false);
  EXPECT_EQ(gui::ColourAt(Update(), 250, 280), gui::ColourAt(bright, 250, 280));
}

// Before any connection, and whenever the slot state has been emptied (a refusal, a new attempt),
// the options are no slot's: the markers only show where the areas are, with no reach, no counts
// and no legend, and a note in the middle says how to connect, or that an attempt is under way.
TEST_F(MapPanel, WithoutASlotTheMapShowsNoReachAndPointsToFileConnect) {
  GetTrackerConfig().show_legend = true;
  GetSlotState().ResetSlotState();
  // What default options would put in reach must not show.
  RecalculateReachability();
  ASSERT_TRUE(ComputeReachability(GetWorldData(), *GetSlotState().Snapshot())
                  .IsLocationReachable(LocationId("Hub Room", "GO")));
  Open(wxSize(1001, 600));
  wxImage shot = Update();
  gui::SaveImage(shot, "no_slot");
  EXPECT_TRUE(panel_->ShowsNoSlot());
  EXPECT_FALSE(panel_->GetProgress().known);
  EXPECT_EQ(panel_->GetProgress().total, 0);
  EXPECT_EQ(panel_->GetProgress().in_reach, 0);
  EXPECT_TRUE(panel_->GetLegendRect().IsEmpty());
  int read = 0;
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (!indicator.active) continue;
    EXPECT_EQ(indicator.state, MarkerState::kNoSlot) << WorldArea(indicator.area_id).name;
    // The note may cover a marker; the others show on screen.
    if (panel_->GetNoteRect().Intersects(wxRect(indicator.x1, indicator.y1,
                                                indicator.x2 - indicator.x1,
                                                indicator.y2 - indicator.y1))) {
      continue;
    }
    ++read;
    EXPECT_EQ(ReadMarker(shot, indicator), Marker::kNoSlot) << WorldArea(indicator.area_id).name;
  }
  EXPECT_GE(read, 4);
  // The note: in the middle, white text on its dark box, naming the menu command.
  const wxRect note = panel_->GetNoteRect();
  ASSERT_FALSE(note.IsEmpty());
  EXPECT_NEAR(note.GetLeft(), 1001 - 1 - note.GetRight(), 2);
  EXPECT_NEAR(note.GetTop(), 600 - 1 - note.GetBottom(), 2);
  EXPECT_GT(gui::CountPixels(shot, note, IsWhitish), 100);
  EXPECT_NE(panel_->GetNoteText().Find("File > Connect"), wxNOT_FOUND) << panel_->GetNoteText();
  // The pointer on the note opens no popup.
  PointerTo(panel_->ClientToScreen(note.GetTopLeft() + wxPoint(4, 4)));
  gui::PumpFor(milliseconds(200));
  EXPECT_TRUE(ShownPopups().empty());

  panel_->SetAttemptUnderWay(true);
  const wxImage connecting = Update();
  EXPECT_TRUE(panel_->GetNoteText().StartsWith("Connecting")) << panel_->GetNoteText();
  EXPECT_GT(gui::CountPixels(connecting, panel_->GetNoteRect(), IsWhitish), 100);

  // The slot is accepted: its reach, counts and legend, and no note.
  panel_->SetAttemptUnderWay(false);
  ResetSlot();
  RecalculateReachability();
  shot = Update();
  EXPECT_FALSE(panel_->ShowsNoSlot());
  EXPECT_TRUE(panel_->GetNoteRect().IsEmpty());
  EXPECT_FALSE(panel_->GetLegendRect().IsEmpty());
  EXPECT_TRUE(panel_->GetProgress().known);
  EXPECT_GT(panel_->GetProgress().in_reach, 0);
  ExpectMarker(shot, "Hub Room", Marker::kAllInReach);
  ExpectMarker(shot, "Sealed Room", Marker::kNoneInReach);
}

namespace {

// Zoom and pan through real input: the wheel, left-button drags, double clicks and Home.
class MapZoom : public MapPanel {
 protected:
  // Turns the wheel by `notches` (up: zoom in) with the pointer at a panel point, and waits until
  // the map has been redrawn for it.
  void Wheel(wxPoint panel_point, int notches) {
    const MapView before = panel_->GetMapView();
    PointerTo(panel_->ClientToScreen(panel_point));
    ASSERT_TRUE(gui::Xdotool({"click", "--repeat", std::to_string(std::abs(notches)), "--delay",
                              "30", notches > 0 ? "4" : "5"}));
    EXPECT_TRUE(gui::PumpUntil([&] { return !(panel_->GetMapView() == before); }));
    // Every notch handled: the view stays as it is for a while.
    for (MapView last; !(last == panel_->GetMapView());) {
      last = panel_->GetMapView();
      gui::PumpFor(milliseconds(150));
    }
  }

  // Drags with the left button from one panel point to another, in steps as a hand does.
  void Drag(wxPoint from, wxPoint to) {
    const wxPoint a = panel_->ClientToScreen(from);
    const wxPoint b = panel_->ClientToScreen(to);
    PointerTo(a);
    ASSERT_TRUE(gui::Xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 4; ++step) PointerTo(a + (b - a) * step / 4);
    ASSERT_TRUE(gui::Xdotool({"mouseup", "1"}));
    gui::PumpFor(milliseconds(50));
  }

  // A shot with the pointer parked on the left bar, where no marker or popup is.
  wxImage ShotWithoutPopups() {
    PointerTo(panel_->ClientToScreen(wxPoint(100, 150)));
    EXPECT_TRUE(gui::PumpUntil([&] { return ShownPopups().empty(); }, milliseconds(3000)));
    return ShotAfterRepaint(panel_);
  }

  static int Side(const AreaIndicator& indicator) { return indicator.x2 - indicator.x1; }

  static int DifferingPixels(const wxImage& a, const wxImage& b) {
    if (a.GetSize() != b.GetSize()) return a.GetWidth() * a.GetHeight();
    int differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
      for (int x = 0; x < a.GetWidth(); ++x) {
        differing += gui::ColourAt(a, x, y) == gui::ColourAt(b, x, y) ? 0 : 1;
      }
    }
    return differing;
  }
};

}  // namespace

TEST_F(MapZoom, TheWheelZoomsAroundThePointerUpToFourTimesTheMapAndHomeFitsAgain) {
  Open(kWidePanel);
  Update();
  const MapView fit = panel_->GetMapView();
  EXPECT_EQ(fit, (MapView{600, 300, 200, 0}));
  const wxImage fitted = ShotWithoutPopups();
  ASSERT_TRUE(gui::Activate(frame_));

  // The pointer in the upper-left quarter of Sealed Room's marker (red, near the middle of the
  // map, so that zooming around it keeps the map's edges outside the panel), off its popup.
  const AreaIndicator& sealed = Indicator("Sealed Room");
  const wxPoint pointer(sealed.x1 + Side(sealed) / 4, sealed.y1 + Side(sealed) / 4);
  for (int notches : {1, 2}) {
    SCOPED_TRACE(notches);
    const int side_before = Side(sealed);
    Wheel(pointer, notches);
    const wxImage shot = ShotAfterRepaint(panel_);
    EXPECT_TRUE(sealed.x1 <= pointer.x && pointer.x < sealed.x2 && sealed.y1 <= pointer.y &&
                pointer.y < sealed.y2)
        << sealed.x1 << "," << sealed.y1 << " " << Side(sealed);
    EXPECT_EQ(ReadMarker(shot, sealed), Marker::kNoneInReach) << gui::SaveImage(shot, "zoomed_in");
    EXPECT_GT(Side(sealed), side_before);
  }
  // Past the map's own size the markers stay at their designed size.
  EXPECT_GT(panel_->GetMapView().width, 800);
  EXPECT_EQ(Side(sealed), 74);
  EXPECT_EQ(wxWindow::FindFocus(), panel_);

  // A redraw for a new slot state keeps the zoom.
  const MapView zoomed = panel_->GetMapView();
  Update();
  EXPECT_EQ(panel_->GetMapView(), zoomed);

  // Far enough in: four times the map's own size, and no further.
  Wheel(pointer, 12);
  EXPECT_EQ(panel_->GetMapView().width, 4 * kMapSize.x);
  EXPECT_EQ(panel_->GetMapView().height, 4 * kMapSize.y);
  ExpectMarker(ShotAfterRepaint(panel_), "Sealed Room", Marker::kNoneInReach);

  // Out again: never smaller than the fitted map.
  Wheel(pointer, -20);
  EXPECT_EQ(panel_->GetMapView(), fit);
  Wheel(pointer, 3);
  ASSERT_TRUE(gui::PressKeys("Home"));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetMapView() == fit; }));
  const wxImage home = ShotWithoutPopups();
  EXPECT_EQ(DifferingPixels(home, fitted), 0) << gui::SaveImage(home, "home");
}

TEST_F(MapZoom, DraggingPansWithinTheMapsEdgesAndADoubleClickFitsAgain) {
  Open(kWidePanel);
  Update();
  const MapView fit = panel_->GetMapView();
  const wxImage fitted = ShotWithoutPopups();

  // Fitted, there is nothing to pan.
  Drag({500, 150}, {400, 100});
  EXPECT_EQ(panel_->GetMapView(), fit);

  // Zoomed four notches (to about 1466 x 733) near Hub Room's marker, then dragged by (-120, -60):
  // markers and map move with the pointer.
  const AreaIndicator& hub = Indicator("Hub Room");
  Wheel({hub.x1 + 10, hub.y1 + 10}, 4);
  const MapView zoomed = panel_->GetMapView();
  ASSERT_GT(zoomed.width, 1400);
  const wxPoint hub_before(hub.x1, hub.y1);
  // (Not from where the last drag began: two presses there so soon make a double click.)
  Drag({600, 200}, {480, 140});
  EXPECT_EQ(panel_->GetMapView(),
            (MapView{zoomed.width, zoomed.height, zoomed.x - 120, zoomed.y - 60}));
  EXPECT_EQ(wxPoint(hub.x1, hub.y1), hub_before - wxPoint(120, 60));
  wxImage shot = ShotAfterRepaint(panel_);
  ExpectMarker(shot, "Hub Room", Marker::kAllInReach);
  EXPECT_EQ(PixelsOutsideMarkers(shot), 0) << gui::SaveImage(shot, "panned");

  // Dragged far past the top-left corner: the map's corner stops at the panel's.
  Drag({100, 50}, {900, 290});
  EXPECT_EQ(panel_->GetMapView(), (MapView{zoomed.width, zoomed.height, 0, 0}));
  shot = ShotAfterRepaint(panel_);
  EXPECT_TRUE(IsMap(gui::ColourAt(shot, 0, 0)));
  EXPECT_TRUE(IsMap(gui::ColourAt(shot, 1000, 299)));

  PointerTo(panel_->ClientToScreen(wxPoint(100, 150)));
  ASSERT_TRUE(gui::Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetMapView() == fit; }));
  EXPECT_EQ(DifferingPixels(ShotWithoutPopups(), fitted), 0);
}

TEST_F(MapZoom, MarkersStayReadableOnAMapMuchLargerThanThePanel) {
  // The fixture's areas on a map five times as wide: fitted, a marker would be 11 pixels.
  UseMap(PlainMap(wxSize(4000, 2000)));
  Open(kWidePanel);
  wxImage shot = Update();
  const AreaIndicator& far = Indicator("Far Corner");  // centre (770, 370): 115, 55 in the map
  EXPECT_EQ(Side(far), 14);
  EXPECT_EQ(wxPoint(far.x1, far.y1), wxPoint(200 + 115 - 7, 55 - 7));
  ExpectMarker(shot, "Far Corner", Marker::kAllInReach);
}

TEST_F(MapZoom, ZoomedInTheMapIsDrawnFromItsFullSizePicture) {
  // One-pixel lines one pixel apart: any picture of the map smaller than its own size loses
  // them, so four times enlarged they only show as drawn from the map itself.
  wxImage lines = PlainMap(kMapSize);
  for (int x = 600; x < 640; x += 2) lines.SetRGB(wxRect(x, 0, 1, kMapSize.y), 255, 255, 255);
  UseMap(lines);
  Open(kWidePanel);
  Update();
  // Map (620, 175), panel (665, 131) when fitted, is clear of every marker at every zoom.
  Wheel({665, 131}, 12);
  ASSERT_EQ(panel_->GetMapView().width, 4 * kMapSize.x);
  const wxImage shot = ShotAfterRepaint(panel_);
  gui::SaveImage(shot, "fine_lines");
  // Along a row: alternating runs of white and map colour, each about four pixels wide.
  int runs = 0;
  bool white = false;
  for (int x = 0; x < shot.GetWidth(); ++x) {
    const wxColour colour = gui::ColourAt(shot, x, 131);
    const bool is_white = IsWhitish(colour);
    if (is_white && !white) ++runs;
    white = is_white;
  }
  EXPECT_GE(runs, 15);
  // And they are where they were before the zoom: around the pointer, four times as wide.
  const wxRect drawn = gui::BoundingBox(shot, IsWhitish);
  EXPECT_NEAR(drawn.GetLeft() + drawn.GetWidth() / 2, 665, 4);
  EXPECT_NEAR(drawn.GetWidth(), 4 * 39, 6);
}

TEST_F(MapZoom, AKeptZoomHoldsItsSpotAtTheMiddleAtEverySizeUntilTheUserZooms) {
  Open(kWidePanel);
  Update();
  EXPECT_FALSE(panel_->GetZoom());

  // Three times the fitted 600 x 300, map point (400, 200) at the middle of the panel.
  panel_->SetZoom(KeptZoom{300, 400, 200});
  EXPECT_EQ(panel_->GetMapView(), (MapView{1800, 900, 500 - 900, 150 - 450}));
  EXPECT_EQ(panel_->GetZoom(), (KeptZoom{300, 400, 200}));
  // Another size: three times what fits it now (700 x 350), the same spot in its middle.
  Resize({700, 500});
  ShotAfterRepaint(panel_);
  EXPECT_EQ(panel_->GetMapView(), (MapView{2100, 1050, 350 - 1050, 250 - 525}));
  // A spot near the edge: the map's edge stays at the panel's.
  panel_->SetZoom(KeptZoom{200, 0, 0});
  EXPECT_EQ(panel_->GetMapView(), (MapView{1400, 700, 0, 0}));
  EXPECT_EQ(panel_->GetZoom(), (KeptZoom{200, 0, 0}));
  // Beyond what the map may be zoomed to: as far as it may.
  panel_->SetZoom(KeptZoom{100000, 400, 200});
  EXPECT_EQ(panel_->GetMapView().width, 4 * kMapSize.x);

  // The wheel: the zoom is the user's from now on, and is read back from the view.
  panel_->SetZoom(KeptZoom{300, 400, 200});
  ASSERT_TRUE(gui::Activate(frame_));
  Wheel({350, 250}, 1);
  const MapView wheeled = panel_->GetMapView();
  const std::optional<KeptZoom> zoom = panel_->GetZoom();
  ASSERT_TRUE(zoom);
  EXPECT_NEAR(zoom->percent, 375, 1);
  EXPECT_NEAR(zoom->x, (350 - wheeled.x) * 800 / wheeled.width, 1);
  EXPECT_NEAR(zoom->y, (250 - wheeled.y) * 400 / wheeled.height, 1);
  ASSERT_TRUE(gui::PressKeys("Home"));
  EXPECT_TRUE(gui::PumpUntil([&] { return !panel_->GetZoom(); }));
  EXPECT_EQ(panel_->GetMapView(), (MapView{700, 350, 0, 75}));
}

// On a picture of the map the way runs through the markers of the areas on it: Long Hall's
// location from Starting Room, both markers framed in the route's colour.
TEST_F(MapPanel, OnAPictureTheWayFramesTheMarkersOnIt) {
  Open(kWidePanel);
  const wxImage before = Update();
  panel_->ShowRouteTo(LocationId("Long Hall", "P05"));
  const wxImage shown = ShotAfterRepaint(panel_);
  const std::vector<wxRect> places = panel_->GetRouteRects();
  auto marker = [&](const std::string& area) {
    const AreaIndicator& indicator = Indicator(area);
    return wxRect(indicator.x1, indicator.y1, indicator.x2 - indicator.x1,
                  indicator.y2 - indicator.y1);
  };
  ASSERT_EQ(places, (std::vector<wxRect>{marker("Starting Room"), marker("Long Hall")}));
  auto route_colour = [](const wxColour& colour) {
    return gui::IsNear(colour, TrackerPanel::RouteColour(), 40);
  };
  for (const wxRect& place : places) {
    const wxRect ring = wxRect(place).Inflate(8);
    EXPECT_EQ(gui::CountPixels(before, ring, route_colour), 0);
    EXPECT_GT(gui::CountPixels(shown, ring, route_colour), 10)
        << gui::SaveImage(shown, "picture_way");
  }
}
