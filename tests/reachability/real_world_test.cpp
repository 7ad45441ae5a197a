// The computation at full scale, on the real world file and identifier file of both formats with
// a map-area file of our own (one area per room), and with the slot data that a real server sent
// for games of the newer format.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/reachability.h"
#include "tests/reachability/reachability_test.h"

namespace {

using nlohmann::json;

class RealWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(VANTREL_REAL_WORLD_DIR "/LL1.yaml")) {
      GTEST_SKIP() << "the real game data is not beside this checkout (" VANTREL_REAL_WORLD_DIR ")";
    }
    SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
  }
};

int CountLocations() {
  int count = 0;
  for (const Area& area : WorldAreas()) count += static_cast<int>(area.locations.size());
  return count;
}

int CountUnreachable() {
  const ReachabilityResult result = ComputeNow();
  int unreachable = 0;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (!result.IsLocationReachable(location.location_id)) ++unreachable;
    }
  }
  return unreachable;
}

// With every item of the loaded world, each of these slot states reaches every location.
void ExpectEveryItemReachesEveryLocation(const std::vector<json>& cases) {
  ASSERT_GT(CountLocations(), 800);
  const std::vector<int64_t> items = EveryItemOfTheWorld();
  for (const json& options : cases) {
    SCOPED_TRACE(options.dump());
    SetSlotState(options, items);
    EXPECT_EQ(CountUnreachable(), 0);
  }
}

TEST_F(RealWorldTest, EveryItemReachesEveryLocation) {
  ExpectEveryItemReachesEveryLocation({
      json::object(),
      {{"shuffle_doors", 1}},
      {{"shuffle_doors", 2}, {"shuffle_colors", 1}},
      {{"shuffle_doors", 2},
       {"enable_pilgrimage", 1},
       {"sunwarp_access", 3},
       {"pilgrimage_allows_roof_access", 1}},
  });
}

TEST_F(RealWorldTest, DoorShuffleWithoutItemsReachesOnlyAHandful) {
  for (int door_shuffle : {1, 2}) {
    SCOPED_TRACE("door shuffle " + std::to_string(door_shuffle));
    SetSlotState({{"shuffle_doors", door_shuffle}}, {});
    int reachable = CountLocations() - CountUnreachable();
    EXPECT_GT(reachable, 0);
    EXPECT_LT(reachable, 40);
  }
  // Without door shuffle the same empty inventory reaches a good part of the world.
  SetSlotState({}, {});
  EXPECT_GT(CountLocations() - CountUnreachable(), 300);
}

class RealWorld2025Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(VANTREL_REAL_WORLD_2025_DIR "/LL1.yaml")) {
      GTEST_SKIP() << "the newer real game data is not beside this checkout "
                      "(" VANTREL_REAL_WORLD_2025_DIR ")";
    }
    SetGameDataDirectory(VANTREL_REAL_WORLD_2025_DIR);
  }
};

TEST_F(RealWorld2025Test, EveryItemReachesEveryLocation) {
  ExpectEveryItemReachesEveryLocation({
      json::object(),
      {{"shuffle_doors", 1}, {"group_doors", 1}},
      {{"shuffle_doors", 1}, {"group_doors", 0}, {"shuffle_colors", 1}},
      {{"shuffle_doors", 2}, {"group_doors", 1}},
      {{"shuffle_doors", 2}, {"group_doors", 0}, {"shuffle_colors", 1}},
      {{"shuffle_doors", 1},
       {"group_doors", 0},
       {"enable_pilgrimage", 1},
       {"sunwarp_access", 4},
       {"pilgrimage_allows_paintings", 1}},
  });
}

TEST_F(RealWorld2025Test, PanelsModeLocksPanelsUntilTheirItemsArrive) {
  SetSlotState({}, {});
  const int without_shuffle = CountLocations() - CountUnreachable();
  for (int grouped : {0, 1}) {
    SCOPED_TRACE("group_doors " + std::to_string(grouped));
    SetSlotState({{"shuffle_doors", 1}, {"group_doors", grouped}}, {});
    const int reachable = CountLocations() - CountUnreachable();
    EXPECT_GT(reachable, 0);
    EXPECT_LT(reachable, without_shuffle);
  }
}

// A real server's Connected packet: with every item, each of the slot's locations is one of the
// world's and in reach.
TEST_F(RealWorld2025Test, EveryLocationOfARealSlotIsReachableWithEveryItem) {
  for (const char* sample : {"today_panels_grouped", "today_doors"}) {
    SCOPED_TRACE(sample);
    const std::string directory =
        std::string(VANTREL_REAL_GAMEDATA_2025_DIR "/samples/") + sample + "/";
    std::ifstream slot_data_file(directory + "slot_data.json");
    std::ifstream locations_file(directory + "location_ids.json");
    if (!slot_data_file || !locations_file) GTEST_SKIP() << "no sample in " << directory;
    SetSlotState(json::parse(slot_data_file), EveryItemOfTheWorld());
    const ReachabilityResult result = ComputeNow();
    std::set<int> world_ids;
    for (const Area& area : WorldAreas()) {
      for (const AreaLocation& location : area.locations) world_ids.insert(location.location_id);
    }
    const json locations = json::parse(locations_file);
    ASSERT_GT(locations.size(), 100u);
    for (const json& id : locations) {
      EXPECT_TRUE(world_ids.contains(id.get<int>())) << id;
      EXPECT_TRUE(result.IsLocationReachable(id.get<int>())) << id;
    }
  }
}

// The item ids of the loaded world's items of these names (door and door group items).
std::vector<int64_t> ItemsNamed(const std::vector<std::string>& names) {
  std::vector<int64_t> items;
  for (const std::string& name : names) {
    for (const auto& [id, item_name] : GetWorldData().item_names) {
      if (item_name == name) items.push_back(id);
    }
  }
  EXPECT_EQ(items.size(), names.size()) << "an item name the world lacks";
  return items;
}

// With early color hallways on, the Starting Room's painting leads into the Color Hallways, and a
// pilgrimage may take it when paintings are allowed there. The states below walk the pilgrimage
// only through that painting and on through The Traveled, or would walk it only if the painting
// led into Outside The Undeterred; the same in both formats of the world.
TEST(EarlyColorHallwaysTest, ThePaintingLeadsIntoTheColorHallwaysInsideAPilgrimage) {
  const json pilgrimage = {
      {"enable_pilgrimage", 1}, {"early_color_hallways", 1}, {"pilgrimage_allows_paintings", 1},
      {"shuffle_doors", 2},     {"group_doors", 1},          {"pilgrimage_allows_roof_access", 1}};
  json without_paintings = pilgrimage;
  without_paintings["pilgrimage_allows_paintings"] = 0;
  json without_hallways = pilgrimage;
  without_hallways["early_color_hallways"] = 0;
  const std::vector<std::string> through_the_traveled = {"Entrances to The Tenacious",
                                                         "Entrance to The Traveled",
                                                         "Welcome Back Doors",
                                                         "Crossroads - Roof Access",
                                                         "Outside The Undeterred - Number Hunt",
                                                         "Number Hunt - Challenge Entrance",
                                                         "Challenge Room - Welcome Door"};
  json ungrouped = pilgrimage;
  ungrouped["group_doors"] = 0;
  ungrouped.erase("pilgrimage_allows_roof_access");
  const std::vector<std::string> through_outside_the_undeterred = {
      "Crossroads - Tenacious Entrance",
      "Crossroads - Tower Back Entrance",
      "Outside The Agreeable - Black Door",
      "Starting Room - Street Painting",
      "Dread Hallway - Tenacious Entrance",
      "Orange Tower First Floor - Salt Pepper Door",
      "Orange Tower Fourth Floor - Hot Crusts Door",
      "Outside The Undeterred - Green Painting",
      "Number Hunt - Sixes",
      "Directional Gallery - Shortcut to The Undeterred",
      "The Bearer - Entrance",
      "The Bearer - Shortcut to Tower"};
  struct Case {
    const char* name;
    json options;
    std::vector<std::string> items;
    bool pilgrim_in_reach;
  };
  const std::vector<Case> cases = {
      {"through the Color Hallways and The Traveled", pilgrimage, through_the_traveled, true},
      {"paintings not allowed in the pilgrimage", without_paintings, through_the_traveled, false},
      {"early color hallways off", without_hallways, through_the_traveled, false},
      {"only through Outside The Undeterred", ungrouped, through_outside_the_undeterred, false},
  };
  for (const char* directory : {VANTREL_REAL_WORLD_DIR, VANTREL_REAL_WORLD_2025_DIR}) {
    if (!std::filesystem::exists(std::string(directory) + "/LL1.yaml")) {
      GTEST_SKIP() << "the real game data is not beside this checkout (" << directory << ")";
    }
    SetGameDataDirectory(directory);
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(directory) + ": " + test.name);
      SetSlotState(test.options, ItemsNamed(test.items));
      const std::set<std::string> reachable = ComputeReachableNames();
      EXPECT_EQ(reachable.contains("PILGRIM"), test.pilgrim_in_reach);
      EXPECT_EQ(reachable.contains("HOT CRUST"), test.pilgrim_in_reach);
    }
  }
}

}  // namespace
