// The area popups' pictures on a real X server: which locations are listed, their boxes and name
// colours, the title that counts them, and the popup's width from its longest name or its title.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/ui_test_support.h"
#include "util/paths.h"

namespace {

bool IsCheckedIcon(const wxColour& c) { return gui::IsNear(c, kCheckedIconColour, 0); }
bool IsUncheckedIcon(const wxColour& c) { return gui::IsNear(c, kUncheckedIconColour, 0); }

// One row as the picture shows it.
struct SeenRow {
  bool checked;
  bool white;  // the name's colour: white, else the light red of a row out of reach
  bool operator==(const SeenRow&) const = default;
};

void PrintTo(const SeenRow& row, std::ostream* out) {
  *out << "{" << (row.checked ? "checked" : "unchecked") << ", " << (row.white ? "white" : "red")
       << "}";
}

// The rows of a popup's screenshot, found by their icons in the icon column, with the colour of
// the text beside each icon.
std::vector<SeenRow> RowsOf(const wxImage& shot) {
  std::vector<SeenRow> rows;
  for (int y = 0; y < shot.GetHeight(); ++y) {
    wxColour colour = gui::ColourAt(shot, 26, y);
    if (!IsCheckedIcon(colour) && !IsUncheckedIcon(colour)) continue;
    wxRect icon = gui::BoundingBox(shot.GetSubImage(wxRect(0, y, shot.GetWidth(), 32)),
                                   IsCheckedIcon(colour) ? IsCheckedIcon : IsUncheckedIcon);
    EXPECT_EQ(icon, wxRect(10, 0, 32, 32)) << "icon at y " << y;
    wxRect text(52, y, shot.GetWidth() - 52, 32);
    int white = gui::CountPixels(shot, text, IsWhitish);
    int red = gui::CountPixels(shot, text, IsOutOfReachText);
    EXPECT_TRUE((white > 5) != (red > 5))
        << "row at y " << y << ": " << white << " white, " << red << " red";
    rows.push_back({IsCheckedIcon(colour), white > red});
    y += 31;
  }
  return rows;
}

// Where each icon in the icon column begins (an icon cut by the top edge begins at 0).
std::vector<int> IconTops(const wxImage& shot) {
  std::vector<int> tops;
  bool in_icon = false;
  for (int y = 0; y < shot.GetHeight(); ++y) {
    wxColour colour = gui::ColourAt(shot, 26, y);
    bool icon = IsCheckedIcon(colour) || IsUncheckedIcon(colour);
    if (icon && !in_icon) tops.push_back(y);
    in_icon = icon;
  }
  return tops;
}

class AreaPopupPicture : public MapPanelTest {
 protected:
  void SetUp() override {
    MapPanelTest::SetUp();
    Open(wxSize(1001, 600));
  }

  // Updates the views and returns the shown popup's screenshot.
  wxImage PictureOf(const std::string& area) {
    panel_->UpdateIndicators(CurrentView());
    AreaPopup* popup = Popup(area);
    panel_->PinPopup(AreaId(area));
    wxImage shot = ShotAfterRepaint(popup);
    panel_->HidePopups();
    EXPECT_EQ(shot.GetSize(), popup->GetContentSize()) << area;
    return shot;
  }

  // The bounding box of the title's white pixels, above the first row.
  wxRect TitleInk(const wxImage& shot) {
    std::vector<int> tops = IconTops(shot);
    int bottom = tops.empty() ? shot.GetHeight() : tops.front();
    return gui::BoundingBox(shot.GetSubImage(wxRect(0, 0, shot.GetWidth(), bottom)), IsWhitish);
  }
};

}  // namespace

TEST_F(AreaPopupPicture, RowsShowTheBoxAndTheReachabilityOfEachLocation) {
  CheckLocations({LocationId("Starting Room", "REACHABLE")});
  wxImage shot = PictureOf("Starting Room");
  gui::SaveImage(shot, "starting_room_popup");
  // REACHABLE is checked and in reach; SEALED is neither. A checked name keeps its colour.
  EXPECT_EQ(RowsOf(shot), (std::vector<SeenRow>{{true, true}, {false, false}}));
  EXPECT_EQ(Popup("Starting Room")->GetTitle(), L"Starting Room \u2014 1 of 2");
  std::vector<int> tops = IconTops(shot);
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_EQ(tops[1] - tops[0], 42);
  // A white title, centred, above the rows; black everywhere else around.
  wxRect title = TitleInk(shot);
  ASSERT_FALSE(title.IsEmpty());
  EXPECT_GE(title.GetTop(), 8);
  EXPECT_NEAR(title.GetLeft(), shot.GetWidth() - 1 - title.GetRight(), 3);
  EXPECT_TRUE(gui::IsNear(gui::ColourAt(shot, 2, 2), *wxBLACK, 0));
  EXPECT_TRUE(gui::IsNear(gui::ColourAt(shot, 5, tops[0] + 16), *wxBLACK, 0));
}

// No slot followed: no reach to show, and no count of the slot's locations in the title.
TEST_F(AreaPopupPicture, WithoutASlotEveryRowIsWhiteAndTheTitleHasNoCount) {
  GetSlotState().ResetSlotState();
  RecalculateReachability();
  wxImage shot = PictureOf("Starting Room");
  EXPECT_EQ(RowsOf(shot), (std::vector<SeenRow>{{false, true}, {false, true}}));
  EXPECT_EQ(Popup("Starting Room")->GetTitle(), "Starting Room");
}

TEST_F(AreaPopupPicture, ThePopupIsAsWideAsItsLongestNameOrItsTitle) {
  // The longest row: its name ends 10 pixels short of the right edge (the 20 added to the name
  // and the icon column, less the 10 before the icon).
  wxImage corner = PictureOf("Far Corner");
  std::vector<int> tops = IconTops(corner);
  ASSERT_EQ(tops.size(), 1u);
  wxRect name =
      gui::BoundingBox(corner.GetSubImage(wxRect(0, tops[0], corner.GetWidth(), 32)), IsWhitish);
  EXPECT_NEAR(name.GetLeft(), 52, 3);
  EXPECT_NEAR(corner.GetWidth() - 1 - name.GetRight(), 10, 3);
  wxRect title = TitleInk(corner);
  EXPECT_GT(title.GetLeft(), 40);

  // The title wider than every row: 10 pixels either side of it, rows still at 10 and 52.
  wxImage long_title = PictureOf("A Room With A Remarkably Long Name");
  title = TitleInk(long_title);
  EXPECT_NEAR(title.GetLeft(), 10, 3);
  EXPECT_NEAR(long_title.GetWidth() - 1 - title.GetRight(), 10, 3);
  EXPECT_EQ(RowsOf(long_title), (std::vector<SeenRow>{{false, true}}));
}

TEST_F(AreaPopupPicture, HuntPanelsAreListedOnlyWhileShown) {
  // Done Room: DONE, then the hunt panel CLUE, which is no location of the standard set.
  EXPECT_EQ(RowsOf(PictureOf("Done Room")), (std::vector<SeenRow>{{false, true}}));

  GetTrackerConfig().show_hunt_panels = true;
  EXPECT_EQ(RowsOf(PictureOf("Done Room")), (std::vector<SeenRow>{{false, true}, {false, true}}));
  StoreSlotValue("Hunt|" + std::to_string(LocationId("Done Room", "CLUE")), true);
  EXPECT_EQ(RowsOf(PictureOf("Done Room")), (std::vector<SeenRow>{{false, true}, {true, true}}));
  EXPECT_EQ(Popup("Done Room")->GetTitle(), L"Done Room \u2014 1 of 2");

  // Hidden again, Hunt Room lists nothing: just the title's height, a row less than Done Room.
  GetTrackerConfig().show_hunt_panels = false;
  panel_->UpdateIndicators(CurrentView());
  EXPECT_EQ(Popup("Hunt Room")->GetContentSize().y, Popup("Done Room")->GetContentSize().y - 42);
}

TEST_F(AreaPopupPicture, TheVictoryLocationIsListedWhenIncludedAndCheckedOnceTheGoalIsReached) {
  // THE END is no check of the standard set: not listed. BOTTOM is.
  EXPECT_EQ(RowsOf(PictureOf("Orange Tower Seventh Floor")), (std::vector<SeenRow>{{false, true}}));

  struct Case {
    const char* what;
    bool end_checked;
    int client_status;
    bool shows_checked;
  };
  for (const Case& c :
       {Case{"goal not reached", false, 20, false}, Case{"goal reached", false, 30, true},
        Case{"THE END itself checked", true, 0, true}}) {
    SCOPED_TRACE(c.what);
    ResetSlot({{"location_checks", 2}});
    if (c.end_checked) CheckLocations({LocationId("Orange Tower Seventh Floor", "THE END")});
    if (c.client_status != 0) StoreClientStatus(c.client_status);
    RecalculateReachability();
    // BOTTOM in reach, THE END (the goal) out of it.
    EXPECT_EQ(RowsOf(PictureOf("Orange Tower Seventh Floor")),
              (std::vector<SeenRow>{{false, true}, {c.shows_checked, false}}));
  }
}

TEST_F(AreaPopupPicture, OnceTheServerNamesTheSlotsLocationsOnlyTheseAreListedAndDrawn) {
  auto id = [](const char* room, const char* panel) { return int64_t{LocationId(room, panel)}; };
  auto starting_room_rows = [&] { return RowsOf(PictureOf("Starting Room")).size(); };
  EXPECT_EQ(starting_room_rows(), 2u) << "REACHABLE and SEALED, by the location checks";
  EXPECT_TRUE(Indicator("Sealed Room").active);

  // The server names four Starting Room panels that no location set of the world holds, checked
  // THIS among them, and leaves out Sealed Room's only location and Orange Tower's BOTTOM. The
  // goal, THE END, is never named and keeps its own rule.
  NameSlotLocations(
      {id("Starting Room", "REACHABLE"), id("Starting Room", "SEALED"), id("Starting Room", "SAME"),
       id("Starting Room", "TYPE"), id("Starting Room", "WRITE"), id("Hub Room", "GO")},
      {id("Starting Room", "THIS")});
  RecalculateReachability();
  EXPECT_EQ(RowsOf(PictureOf("Starting Room")), (std::vector<SeenRow>{{false, true},
                                                                      {false, false},
                                                                      {false, true},
                                                                      {true, true},
                                                                      {false, true},
                                                                      {false, true}}));
  wxImage shot = Update();
  for (const char* area : {"Sealed Room", "Orange Tower Seventh Floor", "Done Room"}) {
    SCOPED_TRACE(area);
    const AreaIndicator& indicator = Indicator(area);
    EXPECT_FALSE(indicator.active);
    EXPECT_TRUE(gui::IsNear(
        gui::ColourAt(shot, (indicator.x1 + indicator.x2) / 2, (indicator.y1 + indicator.y2) / 2),
        kMapColour, 0))
        << gui::SaveImage(shot, "named_locations");
  }
  EXPECT_TRUE(Indicator("Hub Room").active);
  EXPECT_TRUE(Indicator("Starting Room").active);

  // With BOTTOM named too, Orange Tower is drawn again and its rows follow the old rules: the
  // goal is no check of the standard set, so only BOTTOM is listed.
  NameSlotLocations({id("Orange Tower Seventh Floor", "BOTTOM")}, {});
  Update();
  EXPECT_TRUE(Indicator("Orange Tower Seventh Floor").active);
  EXPECT_FALSE(Indicator("Starting Room").active);
  EXPECT_EQ(RowsOf(PictureOf("Orange Tower Seventh Floor")), (std::vector<SeenRow>{{false, true}}));

  // A new connection starts without the server's list: the location checks decide again.
  ResetSlot();
  RecalculateReachability();
  EXPECT_EQ(starting_room_rows(), 2u);
  Update();
  EXPECT_TRUE(Indicator("Sealed Room").active);
}

TEST(VictoryLocation, IsTheLocationTheVictoryConditionNames) {
  LoadMapWorld();
  AreaLocation location;
  struct Case {
    int condition;
    const char* name;
    bool expected;
  };
  for (const Case& c :
       {Case{0, "Orange Tower Seventh Floor - THE END", true},
        Case{1, "Orange Tower Seventh Floor - THE MASTER", true},
        Case{2, "Second Room - LEVEL 2", true}, Case{3, "Pilgrim Antechamber - PILGRIM", true},
        Case{1, "Orange Tower Seventh Floor - THE END", false},
        Case{0, "Orange Tower Seventh Floor - THE END ", false},
        Case{4, "Orange Tower Seventh Floor - THE END", false},
        Case{-1, "Orange Tower Seventh Floor - THE END", false}}) {
    ResetSlot({{"victory_condition", c.condition}});
    const SlotOptions& options = GetSlotState().Snapshot()->options();
    ASSERT_EQ(options.victory_condition, c.condition);
    location.server_location_name = c.name;
    EXPECT_EQ(IsVictoryLocation(location, options), c.expected) << c.condition << " " << c.name;
  }
}

namespace {

// The fixture world with one more area, Gallery, whose 800 rows make a list far taller than the
// largest picture the toolkit can draw into (32767 pixels).
class VeryLongList : public AreaPopupPicture {
 protected:
  static void SetUpTestSuite() {
    AreaPopupPicture::SetUpTestSuite();
    const std::filesystem::path fixture = VANTREL_TEST_DATA_DIR "/ui/map_world";
    const std::filesystem::path dir = GetAbsolutePath("long_list_world");
    std::filesystem::create_directories(dir);
    std::string world = ReadWholeFile(fixture / "LL1.yaml") +
                        "Gallery:\n  entrances:\n    Starting Room: True\n  panels:\n";
    for (int i = 0; i < 800; ++i)
      world += "    PAINTING " + std::to_string(i) + ": {check: True}\n";
    WriteWholeFile(dir / "LL1.yaml", world);
    std::filesystem::copy_file(fixture / "ids.yaml", dir / "ids.yaml",
                               std::filesystem::copy_options::overwrite_existing);
    WriteWholeFile(dir / "areas.yaml",
                   ReadWholeFile(fixture / "areas.yaml") + "Gallery:\n  map: [700, 60]\n");
    SetGameDataDirectory(dir.string());
  }
  static void TearDownTestSuite() { LoadMapWorld(); }
};

}  // namespace

TEST_F(VeryLongList, ScrollsToItsLastRowAndLeavesTheWindowDrawable) {
  panel_->UpdateIndicators(CurrentView());
  AreaPopup* gallery = Popup("Gallery");
  const wxSize content = gallery->GetContentSize();
  ASSERT_GT(content.y, 32767);
  panel_->PinPopup(AreaId("Gallery"));
  EXPECT_GE(IconTops(ShotAfterRepaint(gallery)).size(), 12u);

  // Across the seam between two parts of the picture, and at the very end, rows follow each
  // other 42 pixels apart.
  for (int scrolled_to : {8192 - 300, content.y - 600}) {
    SCOPED_TRACE(scrolled_to);
    gallery->Scroll(0, scrolled_to / 5);
    std::vector<int> tops = IconTops(ShotAfterRepaint(gallery));
    if (!tops.empty() && tops.front() == 0) tops.erase(tops.begin());  // cut by the window's top
    ASSERT_GE(tops.size(), 12u);
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_EQ(tops[i] - tops[i - 1], 42);
  }
  // The map behind is drawn as ever.
  wxImage map = ShotAfterRepaint(panel_);
  EXPECT_GT(gui::CountPixels(map, wxRect(map.GetSize()),
                             [](const wxColour& c) { return gui::IsNear(c, kMapColour, 0); }),
            100000);
}
