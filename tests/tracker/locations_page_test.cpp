// The Locations page without a display: folding and matching what is typed, the page's rows for
// a view (in reach, grouped by area, in the map's order or by most in reach; every state while
// searching) and the map's reading order; on the map tests' fixture world.
//
// In that world REACHABLE (Starting Room), GO (Hub Room), DONE (Done Room), BOTTOM (Orange Tower
// Seventh Floor), CRIMSON (Red Room), X, P01-P20 (Long Hall) and the longest name (Far Corner) are
// in reach; SEALED (Starting Room) and DOOMED (Sealed Room) are not.

#include "tracker/locations_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "map_file/map_file.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/slot_fixture.h"
#include "tracker/location_search.h"
#include "tracker/tracker_view.h"

namespace {

TEST(LocationSearch, WordsCaseAndAccents) {
  struct Case {
    const char* text;
    const char* typed;
    bool matches;
  };
  const Case cases[] = {
      {"Hub Room - SWORD", "sword", true},
      {"Hub Room - SWORD", "SwOrD", true},
      {"Hub Room - SWORD", "sword hub", true},  // every word, in any order
      {"Hub Room - SWORD", "  hub \t sword  ", true},
      {"Hub Room - SWORD", "sword hubs", false},  // one word missing is no match
      {"Hub Room - SWORD", "swords", false},
      {"Café Crème", "cafe creme", true},
      {"CAFE", "café", true},  // accents typed find plain letters too
      {"Straße", "STRASSE", true},
      {"ÆTHER Œuvre", "aether oeuvre", true},
      {"Łódź", "lodz", true},
      {"Cafe\xCC\x81", "café", true},           // a combining accent
      {"two\xC2\xA0words", "two words", true},  // a no-break space is a blank
      {"broken \xFF\xC3 bytes", "broken bytes", true},
      {"日本語", "本", true},
      {"Hub Room", "zzz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.typed);
    EXPECT_EQ(MatchesAllWords(FoldForSearch(c.text), SearchWords(c.typed)), c.matches);
  }
  EXPECT_TRUE(SearchWords(" \t ").empty());
}

class LocationsPageTest : public testing::Test {
 protected:
  void SetUp() override {
    LoadMapWorld();
    ResetSlot();
    builder_.emplace(GetWorldData());
    pages_ = std::make_unique<LocationsPageBuilder>(GetWorldData(),
                                                    MapReadingOrder(GetWorldData(), nullptr));
  }
  void TearDown() override { SetGameDataDirectory(""); }

  std::shared_ptr<const TrackerView> View() {
    std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
    auto reach = std::make_shared<const ReachabilityResult>(
        slot->HasSlot() ? ComputeReachability(GetWorldData(), *slot) : ReachabilityResult());
    return std::make_shared<const TrackerView>(builder_->Build(slot, reach, {}, ++version_));
  }

  // The page as lines: "Area (in reach)", then "  NAME", with " [checked]" and " [out]".
  std::vector<std::string> PageLines(const std::string& typed, AreaOrder order = AreaOrder::kMap) {
    const std::shared_ptr<const TrackerView> view = View();
    const LocationsPage page = pages_->Build(*view, typed, order);
    std::vector<std::string> lines;
    int locations = 0;
    for (const LocationsPageRow& row : page.rows) {
      const Area& area = GetWorldData().areas.at(row.area_id);
      if (row.IsArea()) {
        lines.push_back(area.name + " (" + std::to_string(row.in_reach) + ")");
        continue;
      }
      ++locations;
      EXPECT_EQ(row.location_id, area.locations.at(row.location_index).location_id);
      lines.push_back("  " + area.locations.at(row.location_index).name +
                      (row.checked ? " [checked]" : "") + (row.reachable ? "" : " [out]"));
    }
    EXPECT_EQ(page.locations, locations);
    EXPECT_EQ(page.searching, !SearchWords(typed).empty());
    return lines;
  }

  std::optional<TrackerViewBuilder> builder_;
  std::unique_ptr<LocationsPageBuilder> pages_;
  uint64_t version_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(LocationsPageTest, InReachByAreaInEitherOrder) {
  CheckLocations({LocationId("Hub Room", "GO"), LocationId("Long Hall", "P01")});
  const Lines map_order = PageLines("");
  // Checked GO leaves Hub Room without a row; what is out of reach has none either.
  const Lines expected_start = {"Starting Room (1)",
                                "  REACHABLE",
                                "Done Room (1)",
                                "  DONE",
                                "Red Room (1)",
                                "  CRIMSON",
                                "Orange Tower Seventh Floor (1)",
                                "  BOTTOM",
                                "A Room With A Remarkably Long Name (1)",
                                "  X",
                                "Long Hall (19)",
                                "  P02"};
  ASSERT_GE(map_order.size(), expected_start.size());
  EXPECT_EQ(Lines(map_order.begin(), map_order.begin() + 12), expected_start);
  EXPECT_EQ(map_order.back(), "  THE PANEL WITH THE LONGEST NAME OF THEM ALL");
  EXPECT_EQ(map_order.size(), 12u + 18u + 2u);

  // By most in reach: Long Hall first, the areas of one location each after it in the map's order.
  const Lines most = PageLines("", AreaOrder::kMostInReach);
  EXPECT_EQ(most.front(), "Long Hall (19)");
  EXPECT_EQ(most[20], "Starting Room (1)");
  EXPECT_EQ(most.back(), "  THE PANEL WITH THE LONGEST NAME OF THEM ALL");
  EXPECT_EQ(most.size(), map_order.size());
}

TEST_F(LocationsPageTest, SearchFindsEveryStateOfTheSlotsLocations) {
  CheckLocations({LocationId("Hub Room", "GO")});
  struct Case {
    const char* typed;
    Lines lines;
  };
  const Case cases[] = {
      // Out of reach and checked ones are found too, with their marks; an area keeps its count.
      {"sealed", {"Starting Room (1)", "  SEALED [out]", "Sealed Room (0)", "  DOOMED [out]"}},
      {"go", {"Hub Room (0)", "  GO [checked]"}},
      // Words in the area's name and the location's, in any case and with accents.
      {"STARTING réachable", {"Starting Room (1)", "  REACHABLE"}},
      {"crimson red", {"Red Room (1)", "  CRIMSON"}},
      {"far", {"Far Corner (1)", "  THE PANEL WITH THE LONGEST NAME OF THEM ALL"}},
      {"nothing like it", {}},
      // A location the slot does not have is never listed (THE END is no check of the set).
      {"the end", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(PageLines(c.typed), c.lines);
  }
  EXPECT_EQ(PageLines("p1").size(), 1u + 10u);  // P10-P19
  // The area's name alone finds its every location.
  EXPECT_EQ(PageLines("long hall").size(), 1u + 20u);
}

TEST_F(LocationsPageTest, WithoutASlotOnlyASearchListsAnything) {
  GetSlotState().ResetSlotState();
  EXPECT_EQ(PageLines(""), Lines{});
  // Nothing is known of reach without a slot: nothing is marked.
  EXPECT_EQ(PageLines("doomed"), (Lines{"Sealed Room (0)", "  DOOMED"}));
}

TEST(MapReadingOrder, GroupsRowByRowThenTheirAreas) {
  LoadMapWorld();
  const WorldData& world = GetWorldData();
  auto node = [](const char* name, int x, int y, int group) {
    MapNodeRecord record;
    record.name = name;
    record.centre = {x, y};
    record.side = 40;
    record.group = group;
    return record;
  };
  MapFile map;
  map.width = 2000;
  map.height = 1000;
  // Group 0 on the right of group 1, a little lower: the same row, read after it.
  map.groups.push_back({"Right", {1000, 120, 1800, 600}, {}});
  map.groups.push_back({"Left", {100, 100, 900, 600}, {}});
  map.groups.push_back({"Below", {100, 700, 900, 990}, {}});
  map.nodes = {node("Hub Room", 1500, 200, 0),    node("Starting Room", 1100, 210, 0),
               node("Long Hall", 1100, 500, 0),   node("Sealed Room", 800, 200, 1),
               node("Done Room", 200, 400, 1),    node("Red Room", 300, 800, 2),
               node("Far Corner", 1900, 900, -1), node("Not An Area", 50, 50, -1)};
  map.nodes.back().waypoint = true;
  std::vector<std::string> names;
  for (int area : MapReadingOrder(world, &map)) names.push_back(world.areas.at(area).name);
  ASSERT_EQ(names.size(), world.areas.size());
  EXPECT_EQ(Lines(names.begin(), names.begin() + 8),
            (Lines{"Sealed Room", "Done Room", "Starting Room", "Hub Room", "Long Hall", "Red Room",
                   "Far Corner", "Hunt Room"}));
  // The areas the map lacks follow by their places in areas.yaml.
  EXPECT_EQ(Lines(names.begin() + 8, names.end()),
            (Lines{"Orange Tower Seventh Floor", "A Room With A Remarkably Long Name"}));

  // Without a map, areas.yaml alone: row by row.
  names.clear();
  for (int area : MapReadingOrder(world, nullptr)) names.push_back(world.areas.at(area).name);
  EXPECT_EQ(names, (Lines{"Starting Room", "Hub Room", "Sealed Room", "Done Room", "Red Room",
                          "Hunt Room", "Orange Tower Seventh Floor",
                          "A Room With A Remarkably Long Name", "Long Hall", "Far Corner"}));
  SetGameDataDirectory("");
}

}  // namespace
