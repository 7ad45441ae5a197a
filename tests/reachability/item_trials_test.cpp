// One-item trials: what a location's explanation says on a small world of our own, and that the
// trials find exactly what adding each item of the world and computing again finds.

#include "reachability/item_trials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/reachability.h"
#include "tests/reachability/reachability_test.h"

namespace {

using nlohmann::json;

// The trials of the computation for the slot state as it is now.
std::shared_ptr<ItemTrials> TrialsNow() {
  return std::make_shared<ItemTrials>(ComputeNow().inputs());
}

std::string Explained(int location_id) { return TrialsNow()->Explain(location_id).Text(); }

TEST(ItemTrials, ExplanationsOnASmallWorld) {
  LoadFixtureWorld("explain");
  const json doors_colors = {{"shuffle_doors", 2}, {"shuffle_colors", 1}};
  struct Case {
    const char* name;
    json options;
    std::vector<int64_t> items;
    int location_id;
    std::string text;
  };
  const Case cases[] = {
      {"in reach", doors_colors, {}, 1, "In reach"},
      {"one missing color", doors_colors, {}, 2, "Needs any one of: Red"},
      {"two colors at once", doors_colors, {}, 3, "Needs several items; the nearest: Red, Blue"},
      {"the second of two colors", doors_colors, {201}, 3, "Needs any one of: Red"},
      {"a panel behind a door item",
       doors_colors,
       {},
       4,
       "Needs any one of: Starting Room - Plain Door"},
      {"a room behind a door item",
       doors_colors,
       {},
       10,
       "Needs any one of: Starting Room - Plain Door"},
      {"two ways in, either door",
       doors_colors,
       {},
       12,
       "Needs any one of: Starting Room - East Door, Starting Room - West Door"},
      {"a progressive item's first step is not enough",
       doors_colors,
       {},
       13,
       "Needs any one of: Starting Room - Second Step"},
      {"a progressive item's next step",
       doors_colors,
       {160},
       13,
       "Needs any one of: Progressive Steps (2nd), Starting Room - Second Step"},
      {"no single item opens it: the first closed door",
       doors_colors,
       {},
       11,
       "Needs several items; the nearest: Starting Room - Plain Door"},
      {"behind the first door, the next one",
       doors_colors,
       {100},
       11,
       "Needs any one of: Plain Room - Far Door"},
      {"without door shuffle the doors open by HI", {{"shuffle_colors", 1}}, {}, 11, "In reach"},
      {"an id no area lists", doors_colors, {}, 999, "Not a location of this world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSlotState(c.options, c.items);
    EXPECT_EQ(Explained(c.location_id), c.text);
  }
}

TEST(ItemTrials, CountedPanelsNameTheirCount) {
  LoadFixtureWorld("counting");
  struct Case {
    json options;
    std::vector<int64_t> items;
    int location_id;
    std::string text;
  };
  // ONE is an achievement in reach; TWO, the other one, needs Red.
  const Case cases[] = {
      {{{"shuffle_colors", 1}, {"mastery_achievements", 2}}, {}, 5, "Needs any one of: Red"},
      {{{"shuffle_colors", 1}, {"mastery_achievements", 3}},
       {200},
       5,
       "Needs several items; the nearest: 3 achievements (2 in reach)"},
      {{{"shuffle_colors", 1}, {"level_2_requirement", 4}}, {}, 6, "Needs any one of: Red"},
      {{{"shuffle_colors", 1}, {"level_2_requirement", 5}},
       {200},
       6,
       "Needs several items; the nearest: 4 other solved panels (3 in reach)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.dump());
    SetSlotState(c.options, c.items);
    EXPECT_EQ(Explained(c.location_id), c.text);
  }
}

TEST(ItemTrials, NextItemsCountWhatEachOpens) {
  LoadFixtureWorld("explain");
  SetSlotState({{"shuffle_doors", 2}, {"shuffle_colors", 1}}, {});
  const std::shared_ptr<ItemTrials> trials = TrialsNow();
  std::optional<std::vector<NextItem>> items = trials->NextItems([](int) { return true; });
  // Plain Door opens LOCKED and PLAIN; each of the others one location.
  ASSERT_GE(items->size(), 4u);
  EXPECT_EQ((*items)[0], (NextItem{100, 1, "Starting Room - Plain Door", 2}));
  std::vector<std::string> names;
  for (const NextItem& item : *items) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Starting Room - Plain Door", "Red", "Starting Room - East Door",
                       "Starting Room - Second Step", "Starting Room - West Door"}));
  // Only the locations that count are counted: without PLAIN, Plain Door opens one.
  items = trials->NextItems([](int location_id) { return location_id != 10; });
  EXPECT_EQ((*items)[0].locations, 1);
}

// The location ids of the world's areas that the computation for the slot state puts in reach.
std::set<int> ReachableIds() {
  const ReachabilityResult result = ComputeNow();
  std::set<int> ids;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (result.IsLocationReachable(location.location_id)) ids.insert(location.location_id);
    }
  }
  return ids;
}

// For every item of the world not held in full: what the map's own computation puts in reach once
// the slot has one more copy, against what the trials say (an item they did not try opens nothing).
void ExpectTrialsMatchRecomputing(const json& options, const std::vector<int64_t>& items) {
  SetSlotState(options, items);
  const std::set<int> before = ReachableIds();
  const std::shared_ptr<ItemTrials> trials = TrialsNow();
  std::map<int, std::vector<int>> opened;
  for (const ItemTrial& trial : trials->trials()) opened[trial.item_id] = trial.opened_locations;

  std::map<int64_t, int> full;  // copies that the world can use of each item
  for (int64_t id : EveryItemOfTheWorld()) ++full[id];
  std::map<int64_t, int> held;
  for (int64_t id : items) ++held[id];
  int tried = 0;
  for (const auto& [id, copies] : full) {
    if (held[id] >= copies) continue;
    std::vector<int64_t> with_one_more = items;
    with_one_more.push_back(id);
    SetSlotState(options, with_one_more);
    std::vector<int> newly;
    for (int location : ReachableIds()) {
      if (!before.contains(location)) newly.push_back(location);
    }
    EXPECT_EQ(newly, opened[static_cast<int>(id)]) << "item " << id;
    ++tried;
  }
  EXPECT_GT(tried, 0);
}

// Every other item of the world, as a slot halfway through might hold.
std::vector<int64_t> HalfTheItems() {
  std::vector<int64_t> every = EveryItemOfTheWorld();
  std::vector<int64_t> half;
  for (size_t i = 0; i < every.size(); i += 2) half.push_back(every[i]);
  return half;
}

TEST(ItemTrials, SameAsRecomputingWithEachItemOnSmallWorlds) {
  for (const char* fixture : {"explain", "options", "panel_doors", "pilgrimage"}) {
    SCOPED_TRACE(fixture);
    LoadFixtureWorld(fixture);
    ExpectTrialsMatchRecomputing({{"shuffle_doors", 2}, {"shuffle_colors", 1}}, {});
    ExpectTrialsMatchRecomputing({{"shuffle_doors", 1}, {"group_doors", 1}}, HalfTheItems());
    ExpectTrialsMatchRecomputing({{"enable_pilgrimage", 1}, {"sunwarp_access", 3}}, {});
  }
}

TEST(ItemTrials, SameAsRecomputingWithEachItemOnTheRealWorld) {
  struct World {
    const char* directory;
    json options;
  };
  const World worlds[] = {
      {VANTREL_REAL_WORLD_DIR, {{"shuffle_doors", 2}, {"shuffle_colors", 1}}},
      {VANTREL_REAL_WORLD_2025_DIR,
       {{"shuffle_doors", 1},
        {"group_doors", 0},
        {"shuffle_colors", 1},
        {"enable_pilgrimage", 1},
        {"sunwarp_access", 4}}},
  };
  for (const World& world : worlds) {
    SCOPED_TRACE(world.directory);
    if (!std::filesystem::exists(std::string(world.directory) + "/LL1.yaml")) {
      GTEST_SKIP() << "the real game data is not beside this checkout (" << world.directory << ")";
    }
    SetGameDataDirectory(world.directory);
    ExpectTrialsMatchRecomputing(world.options, HalfTheItems());
  }
  SetGameDataDirectory("");
}

}  // namespace
