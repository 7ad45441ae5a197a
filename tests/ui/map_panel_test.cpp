// The map panel on a real X server: the fitted map with its black bars, the marker colours for
// the slot's locations, the victory and hunt rules, where the popups go, and the pointer.

#include <gtest/gtest.h>
#include <wx/brush.h>

#include <map>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "reachability/reachability.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/ui_test_support.h"
#include "util/paths.h"

using gui::milliseconds;

namespace {

enum class Marker { kGrey, kGreen, kYellow, kRed, kHybrid, kAbsent };

const char* NameOf(Marker marker) {
  switch (marker) {
    case Marker::kGrey:
      return "grey";
    case Marker::kGreen:
      return "green";
    case Marker::kYellow:
      return "yellow";
    case Marker::kRed:
      return "red";
    case Marker::kHybrid:
      return "hybrid";
    case Marker::kAbsent:
      return "absent";
  }
  return "?";
}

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

  // Checks the marker's pixels: its fill (or the two halves) inside, the black outline on its
  // edges.
  void ExpectMarker(const wxImage& shot, const std::string& area, Marker marker) {
    SCOPED_TRACE(area + " should be " + NameOf(marker));
    const AreaIndicator& indicator = Indicator(area);
    if (marker == Marker::kAbsent) {
      EXPECT_FALSE(indicator.active);
      return;
    }
    ASSERT_TRUE(indicator.active);
    const int m = indicator.x2 - indicator.x1;
    ASSERT_EQ(indicator.y2 - indicator.y1, m);
    const wxPoint upper_left(indicator.x1 + m / 4, indicator.y1 + m / 4);
    const wxPoint centre(indicator.x1 + m / 2, indicator.y1 + m / 2);
    const wxPoint lower_right(indicator.x2 - 1 - m / 4, indicator.y2 - 1 - m / 4);
    auto at = [&](wxPoint p) { return gui::ColourAt(shot, p.x, p.y); };

    EXPECT_TRUE(IsBlack(at({indicator.x1, centre.y}))) << at({indicator.x1, centre.y});
    EXPECT_TRUE(IsBlack(at({centre.x, indicator.y1}))) << at({centre.x, indicator.y1});
    if (marker == Marker::kHybrid) {
      EXPECT_EQ(at(upper_left), wxColour(0, 255, 0));
      EXPECT_EQ(at(lower_right), wxColour(255, 0, 0));
      return;
    }
    const std::map<Marker, wxColour> fills = {{Marker::kGrey, wxColour(128, 128, 128)},
                                              {Marker::kGreen, wxColour(0, 255, 0)},
                                              {Marker::kYellow, wxColour(255, 255, 0)},
                                              {Marker::kRed, wxColour(255, 0, 0)}};
    for (wxPoint p : {upper_left, centre, lower_right}) EXPECT_EQ(at(p), fills.at(marker));
  }

  // Nothing but the map, the bars and the active markers (with their outlines) is drawn.
  int PixelsOutsideMarkers(const wxImage& shot) {
    int outside = 0;
    for (int y = 0; y < shot.GetHeight(); ++y) {
      for (int x = 0; x < shot.GetWidth(); ++x) {
        wxColour colour = gui::ColourAt(shot, x, y);
        if (IsBlack(colour) || IsMap(colour)) continue;
        bool in_marker = false;
        for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
          in_marker |= indicator.active && indicator.x1 - 3 <= x && x < indicator.x2 + 3 &&
                       indicator.y1 - 3 <= y && y < indicator.y2 + 3;
        }
        outside += in_marker ? 0 : 1;
      }
    }
    return outside;
  }

  // A screen point inside the marker's upper-left quarter, which its own popup does not cover.
  wxPoint OnMarker(const std::string& area) {
    const AreaIndicator& indicator = Indicator(area);
    return panel_->ClientToScreen(wxPoint(indicator.x1 + 6, indicator.y1 + 6));
  }

  std::vector<int> ShownPopups() {
    std::vector<int> shown;
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (indicator.popup->IsShown()) shown.push_back(indicator.area_id);
    }
    return shown;
  }

  bool map_replaced_ = false;
};

// The 1001 x 300 panel shows the 800 x 400 map at 600 x 300 from x 200: markers 55 wide
// (74 * 600 / 800, truncated) with outlines 3 wide, and map positions scaled by 3/4.
const wxSize kWidePanel(1001, 300);

}  // namespace

TEST(StockColours, HaveTheRgbValuesTheMapIsDrawnWith) {
  EXPECT_EQ(wxGREY_BRUSH->GetColour(), wxColour(128, 128, 128));
  EXPECT_EQ(wxGREEN_BRUSH->GetColour(), wxColour(0, 255, 0));
  EXPECT_EQ(wxYELLOW_BRUSH->GetColour(), wxColour(255, 255, 0));
  EXPECT_EQ(wxRED_BRUSH->GetColour(), wxColour(255, 0, 0));
  EXPECT_EQ(*wxBLACK, wxColour(0, 0, 0));
  EXPECT_EQ(*wxWHITE, wxColour(255, 255, 255));
  EXPECT_EQ(*wxRED, wxColour(255, 0, 0));
}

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
  ExpectMarker(shot, "Starting Room", Marker::kYellow);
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
    std::map<std::string, Marker> expected;
  };
  const Case cases[] = {
      {"nothing checked",
       [] {},
       {{"Starting Room", Marker::kYellow},  // REACHABLE, and SEALED out of reach
        {"Hub Room", Marker::kGreen},
        {"Sealed Room", Marker::kRed},
        {"Done Room", Marker::kGreen},
        {"Hunt Room", Marker::kAbsent},  // its only location is a hunt panel
        {"Far Corner", Marker::kGreen}}},
      {"every location of two areas checked",
       [] {
         CheckLocations({LocationId("Done Room", "DONE"), LocationId("Hub Room", "GO")});
       },
       {{"Done Room", Marker::kGrey}, {"Hub Room", Marker::kGrey}}},
      {"the reachable one checked, the other not",
       [] { CheckLocations({LocationId("Starting Room", "REACHABLE")}); },
       {{"Starting Room", Marker::kRed}}},
      {"hybrid markers on, for an area with both kinds",
       [] {
         ResetSlot();
         RecalculateReachability();
         GetTrackerConfig().hybrid_areas = true;
       },
       {{"Starting Room", Marker::kHybrid},
        {"Hub Room", Marker::kGreen},
        {"Sealed Room", Marker::kRed}}},
      {"hunt panels shown",
       [] { GetTrackerConfig().show_hunt_panels = true; },
       {{"Hunt Room", Marker::kGreen}}},
      {"the hunt panel solved",
       [] { StoreSlotValue("Hunt|" + std::to_string(LocationId("Hunt Room", "TREASURE")), true); },
       {{"Hunt Room", Marker::kGrey}}},
      {"hunt panels hidden again",
       [] { GetTrackerConfig().show_hunt_panels = false; },
       {{"Hunt Room", Marker::kAbsent}, {"Starting Room", Marker::kHybrid}}},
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
      {"goal not reached", {}, false, 0, Marker::kRed},
      {"THE END checked as a location, goal not reached", {}, true, 20, Marker::kRed},
      {"goal reached", {}, false, 30, Marker::kGrey},
      {"goal reached, every panel a location", {{"location_checks", 2}}, false, 30, Marker::kGrey},
      {"every panel a location, THE END checked, goal not reached",
       {{"location_checks", 2}},
       true,
       0,
       Marker::kRed},
      {"another goal: THE END is an ordinary panel outside the standard set",
       {{"victory_condition", 1}},
       false,
       0,
       Marker::kGrey},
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

TEST_F(MapPanel, PopupsOpenAtTheirMarkerCentresInsideThePanel) {
  Open(kWidePanel);
  Update();
  // Each popup shows its list as wide as it is and as tall as it is or the panel, whichever is
  // less; only a cut list has a scroll bar beside it.
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    if (!indicator.active) continue;
    wxSize content = indicator.popup->GetContentSize();
    EXPECT_EQ(indicator.popup->GetClientSize(), wxSize(content.x, std::min(content.y, 300)));
  }

  // Hub Room's marker centre (250, 100) on the map is (387, 75) in the panel; its popup fits.
  AreaPopup* hub = Popup("Hub Room");
  EXPECT_EQ(hub->GetPosition(), wxPoint(387, 75));

  // Far Corner's centre (777, 277) leaves no room for its long row: pushed left and up.
  AreaPopup* corner = Popup("Far Corner");
  wxSize corner_size = corner->GetSize();
  EXPECT_GT(777 + corner_size.x, 1001);
  EXPECT_GT(277 + corner_size.y, 300);
  EXPECT_EQ(corner->GetPosition(), wxPoint(1001 - corner_size.x, 300 - corner_size.y));
  corner->Show();
  wxImage shot = ShotAfterRepaint(corner);
  EXPECT_TRUE(panel_->GetScreenRect().Contains(corner->GetScreenRect()));
  EXPECT_EQ(shot.GetSize(), corner_size);
  EXPECT_GT(gui::CountPixels(shot, wxRect(shot.GetSize()), IsWhitish), 20);
  corner->Hide();

  // Long Hall's twenty rows are taller than the panel: cut to its height, at its top, scrolling
  // 5 pixels a step.
  AreaPopup* hall = Popup("Long Hall");
  EXPECT_GT(hall->GetContentSize().y, 300);
  EXPECT_EQ(hall->GetSize().y, 300);
  EXPECT_EQ(hall->GetPosition().y, 0);
  int step_x = 0, step_y = 0;
  hall->GetScrollPixelsPerUnit(&step_x, &step_y);
  EXPECT_EQ(step_x, 5);
  EXPECT_EQ(step_y, 5);

  hall->Show();
  EXPECT_TRUE(gui::PumpUntil([&] { return hall->GetClientSize() == wxSize(91, 300); }))
      << hall->GetClientSize().x << "x" << hall->GetClientSize().y;
  auto first_icon_top = [&] {
    wxImage picture = ShotAfterRepaint(hall);
    return gui::BoundingBox(
               picture, [](const wxColour& c) { return gui::IsNear(c, kUncheckedIconColour, 0); })
        .GetTop();
  };
  int before = first_icon_top();
  hall->Scroll(0, 4);
  EXPECT_EQ(first_icon_top(), before - 20);
  hall->Hide();
}

TEST_F(MapPanel, ThePointerOverAMarkerShowsItsPopupAndElsewhereHidesIt) {
  Open(kWidePanel);
  Update();
  const int hub = AreaId("Hub Room");
  const int sealed = AreaId("Sealed Room");

  ASSERT_TRUE(gui::MoveMouseTo(OnMarker("Hub Room")));
  EXPECT_TRUE(
      gui::PumpUntil([&] { return ShownPopups() == std::vector<int>{hub}; }, milliseconds(3000)));
  wxImage shot = ShotAfterRepaint(panel_);
  wxRect popup_rect = Popup("Hub Room")->GetRect();
  EXPECT_GT(gui::CountPixels(shot, popup_rect, IsWhitish), 20);  // its title over the map
  EXPECT_GT(gui::CountPixels(shot, popup_rect, IsBlack), popup_rect.width * 10);

  ASSERT_TRUE(gui::MoveMouseTo(OnMarker("Sealed Room")));
  EXPECT_TRUE(gui::PumpUntil([&] { return ShownPopups() == std::vector<int>{sealed}; },
                             milliseconds(3000)));

  // The left bar: no marker there.
  ASSERT_TRUE(gui::MoveMouseTo(panel_->ClientToScreen(wxPoint(100, 150))));
  EXPECT_TRUE(gui::PumpUntil([&] { return ShownPopups().empty(); }, milliseconds(3000)));

  // Where the hunt-only area's marker would be, had it been drawn: nothing opens.
  ASSERT_TRUE(gui::MoveMouseTo(panel_->ClientToScreen(wxPoint(247 + 10, 159 + 10))));
  gui::PumpFor(milliseconds(200));
  EXPECT_TRUE(ShownPopups().empty());
  ASSERT_TRUE(gui::MoveMouseTo(OnMarker("Hub Room")));
  EXPECT_TRUE(
      gui::PumpUntil([&] { return ShownPopups() == std::vector<int>{hub}; }, milliseconds(3000)));
}

namespace {

// Zoom and pan through real input: the wheel, left-button drags, double clicks and Home.
class MapZoom : public MapPanel {
 protected:
  // xdotool's synchronous move waits for a motion, so it is only asked for one that happens.
  static void PointerTo(wxPoint screen_point) {
    if (wxGetMousePosition() != screen_point) {
      ASSERT_TRUE(gui::MoveMouseTo(screen_point));
    }
  }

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
    EXPECT_EQ(gui::ColourAt(shot, pointer.x, pointer.y), wxColour(255, 0, 0))
        << gui::SaveImage(shot, "zoomed_in");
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
  ExpectMarker(ShotAfterRepaint(panel_), "Sealed Room", Marker::kRed);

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
  ExpectMarker(shot, "Hub Room", Marker::kGreen);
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
  ExpectMarker(shot, "Far Corner", Marker::kGreen);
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
