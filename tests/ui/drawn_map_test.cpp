// The map drawn from its file on a real X server: every shown area's name and number of locations
// in reach beside its marker, covering no other name or marker, on the fixture world and on the
// shipped world in the windows of a small and a large screen; the number following an item that
// arrives; the hovered area's passages standing out; the legend never covering a marker; names
// as sharp zoomed far in as at fit; and the way to a location drawn and cleared.

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "reachability/route.h"
#include "slot_state/slot_state.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/ui_test_support.h"
#include "util/paths.h"
#include "workers/trial_worker.h"

using gui::milliseconds;

namespace {

namespace fs = std::filesystem;

wxColour Rgb(const unsigned char (&rgb)[3]) { return wxColour(rgb[0], rgb[1], rgb[2]); }

// The map panel with the drawn map in place of the tests' picture.
class DrawnMapPanel : public MapPanelTest {
 protected:
  void SetUp() override {
    MapPanelTest::SetUp();
    UseMapFile(VANTREL_FIXTURE_MAP);
  }
  void TearDown() override {
    MapPanelTest::TearDown();
    RemoveAsset("lingo_map.json");
    WriteAssets();
  }

  static void UseMapFile(const std::string& path) {
    RemoveAsset("lingo_map.png");
    fs::copy_file(path, GetAbsolutePath("assets/lingo_map.json"),
                  fs::copy_options::overwrite_existing);
  }

  wxRect MarkerOf(const AreaIndicator& indicator) const {
    return wxRect(indicator.x1, indicator.y1, indicator.x2 - indicator.x1,
                  indicator.y2 - indicator.y1);
  }

  // The text drawn for the area's node: its name, or its number.
  const DrawnText* TextOf(const AreaIndicator& indicator, bool number) const {
    for (const DrawnText& text : panel_->GetDrawnTexts()) {
      if (text.node == indicator.node && text.number == number) return &text;
    }
    return nullptr;
  }

  // No name or number over another, or over any marker but its own.
  void ExpectNothingCovered() {
    const std::vector<DrawnText>& texts = panel_->GetDrawnTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t j = i + 1; j < texts.size(); ++j) {
        EXPECT_FALSE(texts[i].box.Intersects(texts[j].box))
            << texts[i].text << " and " << texts[j].text;
      }
      for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
        if (!indicator.active || indicator.node == texts[i].node) continue;
        EXPECT_FALSE(texts[i].box.Intersects(MarkerOf(indicator)))
            << texts[i].text << " covers the marker of " << WorldArea(indicator.area_id).name;
      }
    }
  }

  void PointerTo(wxPoint screen_point) {
    if (wxGetMousePosition() != screen_point) {
      ASSERT_TRUE(gui::MoveMouseTo(screen_point));
    }
  }
};

bool IsNameText(const wxColour& colour) {
  return gui::IsNear(colour, Rgb(MapPalette::kName), 40) ||
         gui::IsNear(colour, Rgb(MapPalette::kBright), 40);
}

bool IsBright(const wxColour& colour) { return gui::IsNear(colour, Rgb(MapPalette::kBright), 60); }

}  // namespace

TEST_F(DrawnMapPanel, NamesAndNumbersStandBesideTheirMarkersAndTheNumberFollowsAnItem) {
  ResetSlot({{"shuffle_colors", true}});
  RecalculateReachability();
  Open(wxSize(1001, 600));
  wxImage shot = Update();
  gui::SaveImage(shot, "drawn");
  ASSERT_TRUE(panel_->DrawsMap());
  int named = 0;
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (!indicator.active) continue;
    const std::string area = WorldArea(indicator.area_id).name;
    SCOPED_TRACE(area);
    ASSERT_GE(indicator.node, 0);
    const DrawnText* name = TextOf(indicator, false);
    ASSERT_NE(name, nullptr);
    ++named;
    EXPECT_GE(name->size, 9);
    EXPECT_GT(gui::CountPixels(shot, name->box, IsNameText), 10) << name->text;
    // To the right of its marker, the number between them.
    EXPECT_GT(name->box.x, indicator.x2);
    const DrawnText* number = TextOf(indicator, true);
    EXPECT_EQ(number != nullptr, indicator.in_reach > 0);
    if (number != nullptr) {
      EXPECT_EQ(number->text, std::to_string(indicator.in_reach));
      EXPECT_GE(number->box.x, indicator.x2);
      EXPECT_LE(number->box.GetRight(), name->box.x);
      EXPECT_GT(gui::CountPixels(shot, number->box, IsWhitish), 3);
    }
  }
  EXPECT_GE(named, 8);
  ExpectNothingCovered();
  EXPECT_EQ(ReadMarker(shot, Indicator("Long Hall")), Marker::kAllInReach);
  EXPECT_EQ(TextOf(Indicator("Long Hall"), true)->text, "20");

  // Red Room's panel needs red: none in reach and no number, until the item arrives.
  const AreaIndicator& red = Indicator("Red Room");
  EXPECT_EQ(ReadMarker(shot, red), Marker::kNoneInReach);
  EXPECT_EQ(TextOf(red, true), nullptr);
  GetSlotState().RecordReceivedItems({{9100, -2, 1, 0}});
  RecalculateReachability();
  shot = Update();
  EXPECT_EQ(ReadMarker(shot, red), Marker::kAllInReach) << gui::SaveImage(shot, "red_arrived");
  ASSERT_NE(TextOf(red, true), nullptr);
  EXPECT_EQ(TextOf(red, true)->text, "1");
  EXPECT_GT(gui::CountPixels(shot, TextOf(red, true)->box, IsWhitish), 3);

  // Checked, it is done: no number, the name muted.
  CheckLocations({LocationId("Red Room", "CRIMSON")});
  shot = Update();
  EXPECT_EQ(ReadMarker(shot, red), Marker::kDone);
  EXPECT_EQ(TextOf(red, true), nullptr);
  ASSERT_NE(TextOf(red, false), nullptr);
  EXPECT_EQ(gui::CountPixels(shot, TextOf(red, false)->box, IsNameText), 0);
}

// With the done areas hidden, a done area's marker gives way to the dot of an area without the
// slot's locations, and the others stay as they were.
TEST_F(DrawnMapPanel, ADoneAreaHiddenIsADotWithoutItsMarker) {
  CheckLocations({LocationId("Red Room", "CRIMSON")});
  RecalculateReachability();
  Open(wxSize(1001, 600));
  wxImage shot = Update();
  const AreaIndicator red = Indicator("Red Room");
  ASSERT_EQ(ReadMarker(shot, red), Marker::kDone);
  const auto done_colour = [](const wxColour& colour) {
    return gui::IsNear(colour, Rgb(MarkerPalette::kDone));
  };
  ASSERT_GT(gui::CountPixels(shot, MarkerOf(red), done_colour), 20);

  GetTrackerConfig().hide_done_areas = true;
  shot = Update();
  gui::SaveImage(shot, "done_hidden");
  EXPECT_FALSE(Indicator("Red Room").active);
  EXPECT_EQ(gui::CountPixels(shot, MarkerOf(red), done_colour), 0);
  EXPECT_EQ(ReadMarker(shot, Indicator("Long Hall")), Marker::kAllInReach);
  // Its name is still there, beside the dot.
  EXPECT_NE(TextOf(Indicator("Red Room"), false), nullptr);
}

TEST_F(DrawnMapPanel, TheHoveredAreasPassagesStandOutWithTheAreasTheyLeadTo) {
  Open(wxSize(1001, 600));
  Update();
  const AreaIndicator& start = Indicator("Starting Room");
  const AreaIndicator& hall = Indicator("Long Hall");
  // The line between the two markers' centres, away from both cards.
  const wxPoint a((start.x1 + start.x2) / 2, (start.y1 + start.y2) / 2);
  const wxPoint b((hall.x1 + hall.x2) / 2, (hall.y1 + hall.y2) / 2);
  auto bright_on_line = [&](const wxImage& shot) {
    int bright = 0;
    for (int step = 20; step <= 80; ++step) {
      const wxPoint p = a + (b - a) * step / 100;
      for (int dy = -1; dy <= 1; ++dy)
        bright += IsBright(gui::ColourAt(shot, p.x, p.y + dy)) ? 1 : 0;
    }
    return bright;
  };
  PointerTo(panel_->ClientToScreen(wxPoint(2, 2)));
  const wxImage at_rest = ShotAfterRepaint(panel_);
  EXPECT_EQ(panel_->GetFocusArea(), -1);

  PointerTo(panel_->ClientToScreen(a));
  ASSERT_TRUE(gui::PumpUntil([&] { return panel_->GetFocusArea() == start.area_id; }));
  const wxImage hovered = ShotAfterRepaint(panel_);
  gui::SaveImage(hovered, "hovered");
  EXPECT_LT(bright_on_line(at_rest), 5) << gui::SaveImage(at_rest, "at_rest");
  EXPECT_GT(bright_on_line(hovered), 30);
  // Long Hall, which it leads to, is framed.
  const wxRect frame = MarkerOf(hall).Inflate(4);
  EXPECT_GT(gui::CountPixels(hovered, frame, IsBright), 10);
  EXPECT_EQ(gui::CountPixels(at_rest, frame, IsBright), 0);

  // A pinned area keeps its passages standing out with the pointer elsewhere.
  ASSERT_TRUE(gui::ClickAt(panel_->ClientToScreen(a + wxPoint(1, 1))));
  ASSERT_TRUE(gui::PumpUntil([&] { return panel_->GetPinnedArea() == start.area_id; }));
  PointerTo(panel_->ClientToScreen(wxPoint(2, 2)));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetFocusArea() == start.area_id; }));
  EXPECT_GT(bright_on_line(ShotAfterRepaint(panel_)), 30);
}

// The broadcast window's map: a panel that shows another's states draws the same map pixel for
// pixel, on a ground of its own when it has one, follows the other's updates, and opens no popup.
TEST_F(DrawnMapPanel, APanelShowingAnotherDrawsTheSameMapOnAGroundOfItsOwn) {
  ResetSlot({{"shuffle_colors", true}});
  RecalculateReachability();
  Open(wxSize(1001, 500));
  frame_->Move(0, 0);
  Update();
  wxWeakRef<wxFrame> other = new wxFrame(nullptr, wxID_ANY, "Other map");
  auto* shown = new TrackerPanel(other, *panel_);
  other->SetClientSize(panel_->GetClientSize());
  other->Move(0, 600);
  ASSERT_TRUE(gui::ShowAndWait(other));
  ASSERT_TRUE(gui::PumpUntil([&] { return gui::FrameRect(other).y >= 600; }));
  EXPECT_TRUE(shown->ShowsAnotherPanel());
  PointerTo(wxPoint(1900, 1190));

  const wxImage main_shot = ShotAfterRepaint(panel_);
  wxImage shot = ShotAfterRepaint(shown);
  ASSERT_EQ(shot.GetSize(), main_shot.GetSize());
  EXPECT_EQ(memcmp(shot.GetData(), main_shot.GetData(),
                   static_cast<size_t>(shot.GetWidth()) * shot.GetHeight() * 3),
            0)
      << gui::SaveImage(shot, "shown") << " " << gui::SaveImage(main_shot, "main");

  // Green behind it: wherever the main map shows its ground, this one shows green, and the
  // markers are the same.
  const wxColour green(0, 255, 0);
  shown->SetGround(green);
  shot = ShotAfterRepaint(shown);
  int ground = 0;
  int not_green = 0;
  for (int y = 0; y < shot.GetHeight(); ++y) {
    for (int x = 0; x < shot.GetWidth(); ++x) {
      if (gui::ColourAt(main_shot, x, y) != Rgb(MapPalette::kGround)) continue;
      ++ground;
      not_green += gui::ColourAt(shot, x, y) == green ? 0 : 1;
    }
  }
  EXPECT_GT(ground, shot.GetWidth() * shot.GetHeight() / 3);
  EXPECT_EQ(not_green, 0) << gui::SaveImage(shot, "shown_on_green");
  const AreaIndicator& red = Indicator("Red Room");
  const size_t red_index = static_cast<size_t>(&red - panel_->GetAreaIndicators().data());
  const AreaIndicator& shown_red = shown->GetAreaIndicators()[red_index];
  EXPECT_EQ(ReadMarker(shot, shown_red), Marker::kNoneInReach);

  // Red arrives: shown there once the main panel has updated.
  GetSlotState().RecordReceivedItems({{9100, -2, 1, 0}});
  RecalculateReachability();
  Update();
  shown->ShowStatesOf(*panel_);
  EXPECT_EQ(ReadMarker(ShotAfterRepaint(shown), shown_red), Marker::kAllInReach);

  // The pointer on its marker opens nothing.
  PointerTo(shown->ClientToScreen(wxPoint(shown_red.x1 + 3, shown_red.y1 + 3)));
  gui::PumpFor(milliseconds(300));
  EXPECT_EQ(shown->GetFocusArea(), shown_red.area_id);
  EXPECT_EQ(shown->GetPopup(shown_red.area_id), nullptr);
  EXPECT_TRUE(shown->GetChildren().empty());
  other->Destroy();
  EXPECT_TRUE(gui::PumpUntil([&] { return !other; }));
}

TEST_F(DrawnMapPanel, NamesStayAsSharpZoomedFarInAsAtFit) {
  Open(wxSize(1001, 600));
  Update();
  const AreaIndicator& hall = Indicator("Long Hall");
  // The share of a name's inked pixels that are the text's own colour rather than a blend
  // into the ground: a picture blown up blurs every edge.
  auto sharpness = [&](const wxImage& shot) {
    const DrawnText* name = TextOf(hall, false);
    const wxRect box = name->box.Intersect(wxRect(shot.GetSize()));
    const wxColour ground = Rgb(MapPalette::kGround);
    int full = 0;
    int inked = 0;
    for (int y = box.y; y < box.GetBottom(); ++y) {
      for (int x = box.x; x < box.GetRight(); ++x) {
        const wxColour c = gui::ColourAt(shot, x, y);
        if (gui::IsNear(c, ground, 24)) continue;
        ++inked;
        full += IsNameText(c) ? 1 : 0;
      }
    }
    return inked > 0 ? static_cast<double>(full) / inked : 0.0;
  };
  const double at_fit = sharpness(ShotAfterRepaint(panel_));
  const wxPoint centre((hall.x1 + hall.x2) / 2, (hall.y1 + hall.y2) / 2);
  for (int i = 0; i < 40; ++i) panel_->ZoomAt(centre, 1.25);
  panel_->HidePopups();
  const MapView view = panel_->GetMapView();
  EXPECT_EQ(view.width,
            static_cast<int>(panel_->LargestZoom() * panel_->GetDrawnMap()->File().width));
  EXPECT_GT(panel_->LargestZoom(), 4);
  const wxImage zoomed = ShotAfterRepaint(panel_);
  gui::SaveImage(zoomed, "zoomed_far");
  ASSERT_NE(TextOf(hall, false), nullptr);
  EXPECT_EQ(TextOf(hall, false)->size, DrawnMap::kLargestName);
  EXPECT_GE(sharpness(zoomed), at_fit * 0.85) << at_fit;
  EXPECT_GT(at_fit, 0.3);
  // Home fits the whole map again.
  panel_->FitToWindow();
  EXPECT_LT(panel_->GetMapView().width, view.width / 4);
}

namespace {

// The shipped world and the map the build made for it, in the map of the main window.
class ShippedDrawnMap : public DrawnMapPanel {
 protected:
  static void SetUpTestSuite() {
    WriteAssets();
    SetGameDataDirectory(VANTREL_BUILT_ASSETS);
  }
  static void TearDownTestSuite() { LoadMapWorld(); }
  void SetUp() override {
    MapPanelTest::SetUp();
    UseMapFile(VANTREL_BUILT_ASSETS "/lingo_map.json");
  }
};

}  // namespace

// The window's map in the default window on a 1280 x 720 screen, and maximised on a 1920 x 1080
// one: at fit every shown area's name is drawn at least 9 pixels tall, covering no other name and
// no marker, with the standard locations and with every panel a location.
TEST_F(ShippedDrawnMap, EveryShownAreaIsNamedAtFitOnBothScreens) {
  struct Case {
    wxSize panel;
    int location_checks;
  };
  const Case cases[] = {
      {wxSize(954, 645), 0},
      {wxSize(954, 645), 2},
      {wxSize(1435, 1010), 0},
      {wxSize(1435, 1010), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel.x) + " x " + std::to_string(c.panel.y) +
                 ", location checks " + std::to_string(c.location_checks));
    ResetSlot({{"location_checks", c.location_checks}});
    RecalculateReachability();
    if (!frame_) {
      Open(c.panel);
    } else {
      Resize(c.panel);
    }
    const wxImage shot = Update();
    gui::SaveImage(
        shot, "shipped_" + std::to_string(c.panel.x) + "_" + std::to_string(c.location_checks));
    int shown = 0;
    int named = 0;
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (!indicator.active) continue;
      ++shown;
      const DrawnText* name = TextOf(indicator, false);
      if (name == nullptr) continue;
      EXPECT_GE(name->size, 9) << name->text;
      ++named;
    }
    EXPECT_GT(shown, c.location_checks == 0 ? 60 : 140);
    EXPECT_EQ(named, shown);
    ExpectNothingCovered();
    // On the large screen the hubs' spokes name where they lead, at their stubs' tips; on the
    // small one there is no room.
    const auto stub_names =
        std::count_if(panel_->GetDrawnTexts().begin(), panel_->GetDrawnTexts().end(),
                      [](const DrawnText& text) { return text.node < 0; });
    if (c.panel.x > 1000) {
      EXPECT_GT(stub_names, 5);
    } else {
      EXPECT_EQ(stub_names, 0);
    }
  }
}

// In a small window the legend takes a corner that no marker is in, or folds to a button that
// covers none and opens the legend while the pointer is over it.
TEST_F(ShippedDrawnMap, TheLegendNeverCoversAMarker) {
  GetTrackerConfig().show_legend = true;
  for (const wxSize& size : {wxSize(760, 480), wxSize(1435, 1010)}) {
    SCOPED_TRACE(std::to_string(size.x));
    if (!frame_) {
      Open(size);
    } else {
      Resize(size);
    }
    const wxImage shot = Update();
    gui::SaveImage(shot, "legend_" + std::to_string(size.x));
    const wxRect legend = panel_->GetLegendRect();
    const wxRect button = panel_->GetLegendButtonRect();
    ASSERT_NE(legend.IsEmpty(), button.IsEmpty());
    const wxRect used = legend.IsEmpty() ? button : legend;
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (!indicator.active) continue;
      EXPECT_FALSE(used.Intersects(MarkerOf(indicator))) << WorldArea(indicator.area_id).name;
    }
    if (!button.IsEmpty()) {
      PointerTo(panel_->ClientToScreen(button.GetTopLeft() + wxPoint(4, 4)));
      EXPECT_TRUE(gui::PumpUntil([&] { return !panel_->GetLegendRect().IsEmpty(); }));
      PointerTo(panel_->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
      EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetLegendRect().IsEmpty(); }));
    }
  }
}

namespace {

bool IsRouteColour(const wxColour& colour) {
  return gui::IsNear(colour, TrackerPanel::RouteColour(), 40);
}

// Pixels of the route's colour in the ring around a place of the route, where its frame goes.
int RoutePixelsAround(const wxImage& shot, const wxRect& place) {
  const wxRect ring = wxRect(place).Inflate(8);
  return gui::CountPixels(shot, ring, IsRouteColour) -
         gui::CountPixels(shot, wxRect(place).Inflate(1), IsRouteColour);
}

int LocationNamed(const std::string& name) {
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (location.server_location_name == name) return location.location_id;
    }
  }
  return -1;
}

}  // namespace

// The way to a location: the rooms on it framed in the route's colour on screen and listed in
// the box, each step as the computation took it; Esc clears it, and so does a click off it.
TEST_F(ShippedDrawnMap, TheWayToALocationIsDrawnUntilEscOrAClickElsewhere) {
  ResetSlot();
  RecalculateReachability();
  Open(wxSize(954, 645));
  const wxImage before = Update();
  const int location = LocationNamed("Directional Gallery - WARD");
  ASSERT_GE(location, 0);

  panel_->ShowRouteTo(location);
  const wxImage shown = ShotAfterRepaint(panel_);
  gui::SaveImage(shown, "route_shown");
  const std::vector<wxRect> places = panel_->GetRouteRects();
  // Starting Room, Hidden Room, Owl Hallway, Hedge Maze, Outside The Agreeable and Directional
  // Gallery, by doors, a painting and a sunwarp; the map shows most of them.
  ASSERT_GE(places.size(), 4u);
  for (const wxRect& place : places) {
    EXPECT_EQ(RoutePixelsAround(before, place), 0) << place.x << "," << place.y;
    EXPECT_GT(RoutePixelsAround(shown, place), 10) << place.x << "," << place.y;
  }
  const Route& route = panel_->GetRoute();
  EXPECT_EQ(route.end, Route::End::kArrived);
  EXPECT_EQ(panel_->GetRouteLines(), RouteLines(GetWorldData(), route, ""));
  ASSERT_FALSE(panel_->GetRouteBoxRect().IsEmpty());
  EXPECT_GT(gui::CountPixels(shown, panel_->GetRouteBoxRect(), IsRouteColour), 20);

  ASSERT_TRUE(gui::Activate(frame_));
  ASSERT_TRUE(gui::PressKeys("Escape"));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetRouteLocation() < 0; }));
  const wxImage cleared = ShotAfterRepaint(panel_);
  for (const wxRect& place : places) EXPECT_EQ(RoutePixelsAround(cleared, place), 0);
  EXPECT_TRUE(panel_->GetRouteBoxRect().IsEmpty());

  // A click on the map away from the way lets it go too; one on a room of the way keeps it.
  panel_->ShowRouteTo(location);
  ShotAfterRepaint(panel_);
  const wxRect first = panel_->GetRouteRects().front();
  ASSERT_TRUE(gui::ClickAt(panel_->ClientToScreen(first.GetTopLeft() + wxPoint(2, 2))));
  gui::PumpFor(milliseconds(200));
  EXPECT_EQ(panel_->GetRouteLocation(), location);
  const wxSize size = panel_->GetClientSize();
  wxPoint away(size.x - 5, size.y / 2);
  for (const wxRect& place : panel_->GetRouteRects()) ASSERT_FALSE(place.Contains(away));
  ASSERT_TRUE(gui::ClickAt(panel_->ClientToScreen(away)));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetRouteLocation() < 0; }));
}

namespace {

// Right-clicks at a point of the screen with xdotool and takes the menu's first entry, while the
// events are pumped until `done` holds. The menu runs a loop of its own until it closes: the input
// comes from another thread, and an Escape at the end closes a menu that was left open.
bool FirstEntryOfMenuAt(const wxPoint& screen_point, const std::function<bool()>& done) {
  const std::string input = "xdotool mousemove " + std::to_string(screen_point.x) + " " +
                            std::to_string(screen_point.y) +
                            " click 3 && sleep 0.5 && xdotool key Down && sleep 0.2 && "
                            "xdotool key Return && sleep 1 && xdotool key Escape";
  std::thread keys([input] { EXPECT_EQ(std::system(input.c_str()), 0); });
  const bool chosen = gui::PumpUntil(done);
  keys.join();
  return chosen;
}

}  // namespace

// A right click on a marker offers the way to the area (its first location still to check that
// is in reach), and one on a popup's row the way to that row's location.
TEST_F(DrawnMapPanel, ARightClickOnAMarkerOrAPopupRowShowsTheWay) {
  Open(wxSize(1001, 600));
  Update();
  const AreaIndicator& hall = Indicator("Long Hall");
  const Area& area = WorldArea(hall.area_id);
  int first_in_reach = -1;
  for (const LocationRow& row : CurrentView()->areas[hall.area_id].rows) {
    if (first_in_reach < 0 && row.reachable && !row.checked) first_in_reach = row.location_id;
  }
  ASSERT_GE(first_in_reach, 0);
  const wxPoint marker((hall.x1 + hall.x2) / 2, (hall.y1 + hall.y2) / 2);
  EXPECT_TRUE(FirstEntryOfMenuAt(panel_->ClientToScreen(marker),
                                 [&] { return panel_->GetRouteLocation() == first_in_reach; }));
  panel_->ClearRoute();

  panel_->PinPopup(hall.area_id);
  AreaPopup* popup = Popup("Long Hall");
  ASSERT_TRUE(gui::PumpUntil([&] { return popup->IsShown(); }));
  // The last row the popup shows.
  wxPoint on_row;
  for (int y = 0; y < popup->GetClientSize().y; ++y) {
    if (!popup->GetRowRectAt(wxPoint(20, y)).IsEmpty()) on_row = wxPoint(20, y);
  }
  const int location = popup->GetLocationAt(on_row);
  ASSERT_GE(location, 0);
  ASSERT_NE(location, area.locations.front().location_id);
  EXPECT_TRUE(FirstEntryOfMenuAt(popup->ClientToScreen(on_row),
                                 [&] { return panel_->GetRouteLocation() == location; }));
}

// Out of reach, the way ends at the closed passage nearest to the location's room, framed in red,
// and the box names what would open it once the trial worker has worked it out.
TEST_F(ShippedDrawnMap, AWayOutOfReachEndsAtTheClosedPassageWithWhatBlocksIt) {
  ResetSlot({{"shuffle_doors", 2}});
  RecalculateReachability();
  Open(wxSize(954, 645));
  TrialWorker worker;
  panel_->SetTrialWorker(&worker);
  const wxImage before = Update();
  const int location = LocationNamed("The Seeker - BEAR (1)");
  panel_->ShowRouteTo(location);
  EXPECT_EQ(panel_->GetRoute().end, Route::End::kPassageClosed);
  const std::optional<LocationExplanation> explanation = CurrentView()->Explain(location);
  ASSERT_TRUE(explanation);
  EXPECT_TRUE(gui::PumpUntil(
      [&] { return panel_->GetRouteLines().back() == "Blocked: " + explanation->Text(); }));
  const wxImage shown = ShotAfterRepaint(panel_);
  gui::SaveImage(shown, "route_blocked");
  // Starting Room, and Hidden Room behind the closed door.
  const std::vector<wxRect> places = panel_->GetRouteRects();
  ASSERT_EQ(places.size(), 2u);
  auto red = [](const wxColour& colour) { return gui::IsNear(colour, wxColour(235, 75, 65), 40); };
  auto red_around = [&](const wxImage& shot, const wxRect& place) {
    return gui::CountPixels(shot, wxRect(place).Inflate(8), red) -
           gui::CountPixels(shot, wxRect(place).Inflate(1), red);
  };
  EXPECT_GT(RoutePixelsAround(shown, places[0]), 10);
  EXPECT_GT(red_around(shown, places[1]), red_around(before, places[1]) + 10);
  panel_->SetTrialWorker(nullptr);
}
