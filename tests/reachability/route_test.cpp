// Routes read back from the computation, on the real world of today's format (the one the tracker
// ships): every step is a passage of the world that a fresh run of the same computation finds
// open, out of a room it reaches, in order from the start; a door's item is one the slot has and
// one that opens that door; a route out of reach ends at a passage the run finds closed, or at the
// location's room when only its panels are out of reach, with the explanation's text.

#include "reachability/route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "tests/reachability/reachability_test.h"

namespace {

using nlohmann::json;

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(VANTREL_REAL_WORLD_2025_DIR "/LL1.yaml")) {
      GTEST_SKIP() << "the real game data is not beside this checkout "
                      "(" VANTREL_REAL_WORLD_2025_DIR ")";
    }
    SetGameDataDirectory(VANTREL_REAL_WORLD_2025_DIR);
  }
};

int LocationNamed(const std::string& name) {
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (location.server_location_name == name) return location.location_id;
    }
  }
  ADD_FAILURE() << "no location " << name;
  return -1;
}

bool DoorTakes(const Door& door, const DoorOpener& opener) {
  if (opener.item_id == door.item_id || opener.item_id == door.group_item_id) {
    return opener.copies == 1;
  }
  for (const ProgressionItem& progressive : door.progressives) {
    if (opener.item_id == progressive.item_id && opener.copies == progressive.quantity) return true;
  }
  return false;
}

// Checks every step against a run of its own of the same computation.
void ExpectPassable(const ReachabilityResult& result, const Route& route) {
  const ReachabilityInputs& inputs = *result.inputs();
  const WorldData& world = *inputs.world;
  ReachabilityCalculator check(inputs);
  check.Run();
  int previous = -1;
  for (size_t i = 0; i < route.steps.size(); ++i) {
    const RouteStep& step = route.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + " into " + world.rooms.at(step.room).name);
    EXPECT_EQ(step.from_room, previous);
    const int from = step.from_room < 0 ? inputs.menu_room : step.from_room;
    EXPECT_TRUE(check.IsRoomReachable(from));
    std::optional<RoomExit> passage;
    for (const RoomExit& exit : check.ExitsOf(from)) {
      if (exit.destination_room == step.room && exit.door.value_or(-1) == step.door &&
          exit.type == step.kind) {
        passage = exit;
      }
    }
    ASSERT_TRUE(passage) << "no such passage out of " << world.rooms.at(from).name;
    const bool last = i + 1 == route.steps.size();
    EXPECT_EQ(step.open, !last || route.end != Route::End::kPassageClosed);
    EXPECT_EQ(check.EvaluateExit(*passage) == Decision::Yes, step.open);
    EXPECT_EQ(check.IsRoomReachable(step.room), step.open);
    if (step.opener.item_id >= 0) {
      EXPECT_TRUE(inputs.Has(step.opener.item_id, step.opener.copies));
      EXPECT_TRUE(DoorTakes(world.doors.at(step.door), step.opener))
          << ItemCopyName(world, step.opener.item_id, step.opener.copies) << " for "
          << world.doors.at(step.door).name;
    }
    previous = step.room;
  }
}

TEST_F(RouteTest, EveryStepIsAPassageTheLogicAllows) {
  struct Case {
    const char* what;
    json options;
    bool every_item;
    const char* location;
    Route::End end;
    std::set<EntranceType> kinds;  // each met on the way
    bool items_open_doors;         // some door on the way opened by an item
  };
  const Case cases[] = {
      {"vanilla, paintings on the way",
       json::object(),
       false,
       "Eight Room - Eight Front",
       Route::End::kArrived,
       {EntranceType::Painting},
       false},
      {"vanilla, a sunwarp on the way",
       json::object(),
       false,
       "Directional Gallery - WARD",
       Route::End::kArrived,
       {EntranceType::Sunwarp},
       false},
      {"door shuffle",
       {{"shuffle_doors", 2}},
       true,
       "Eight Room - Eight Front",
       Route::End::kArrived,
       {},
       true},
      {"door shuffle, grouped, sunwarps by item",
       {{"shuffle_doors", 2}, {"group_doors", 1}, {"sunwarp_access", 3}},
       true,
       "Directional Gallery - WARD",
       Route::End::kArrived,
       {},
       true},
      {"panels mode",
       {{"shuffle_doors", 1}, {"group_doors", 0}},
       true,
       "Rhyme Room (Smiley) - SCHEME",
       Route::End::kArrived,
       {},
       false},
      {"the pilgrimage as one step",
       {{"enable_pilgrimage", 1}},
       false,
       "Pilgrim Antechamber - PILGRIM",
       Route::End::kArrived,
       {EntranceType::Pilgrimage},
       false},
      {"door shuffle without items",
       {{"shuffle_doors", 2}},
       false,
       "The Seeker - BEAR (1)",
       Route::End::kPassageClosed,
       {},
       false},
      {"the sun painting without its item",
       json::object(),
       false,
       "Pilgrim Antechamber - PILGRIM",
       Route::End::kPassageClosed,
       {EntranceType::Painting},
       false},
      {"a color missing",
       {{"shuffle_colors", 1}},
       false,
       "Hub Room - ORDER",
       Route::End::kLocationLocked,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSlotState(c.options, c.every_item ? EveryItemOfTheWorld() : std::vector<int64_t>{});
    const ReachabilityResult result = ComputeNow();
    const int location_id = LocationNamed(c.location);
    const Route route = FindRoute(result, location_id);
    ASSERT_EQ(route.end, c.end);
    ASSERT_FALSE(route.steps.empty());
    EXPECT_EQ(route.steps.front().from_room, -1);
    EXPECT_EQ(WorldRoom(route.steps.front().room).name, "Starting Room");
    ExpectPassable(result, route);
    if (c.end != Route::End::kPassageClosed) {
      EXPECT_EQ(route.steps.back().room, route.room);
    }
    EXPECT_EQ(result.IsLocationReachable(location_id), c.end == Route::End::kArrived);

    std::set<EntranceType> kinds;
    bool item_opened = false;
    for (const RouteStep& step : route.steps) {
      kinds.insert(step.kind);
      item_opened |= step.opener.item_id >= 0;
    }
    for (EntranceType kind : c.kinds) {
      EXPECT_TRUE(kinds.contains(kind)) << "kind " << static_cast<int>(kind);
    }
    EXPECT_EQ(item_opened, c.items_open_doors);
  }
}

// The printed route: a line for the location, one a step naming the passage and what opened it,
// and the end; out of reach, the closed passage and the explanation of what would open it.
TEST_F(RouteTest, LinesNameEachPassageAndWhatBlocks) {
  const WorldData& world = GetWorldData();
  SetSlotState({{"shuffle_doors", 2}}, EveryItemOfTheWorld());
  ReachabilityResult result = ComputeNow();
  int location_id = LocationNamed("The Seeker - BEAR (1)");
  EXPECT_EQ(RouteLines(world, FindRoute(result, location_id), ""),
            (std::vector<std::string>{
                "The way to The Seeker - BEAR (1)",
                "1. Start in Starting Room",
                "2. Starting Room \u2192 Hidden Room: door Starting Room - Back Right Door, "
                "opened by its item",
                "3. Hidden Room \u2192 The Seeker: door Hidden Room - Seeker Entrance, opened by "
                "The Seeker - Entrance",
                "Arrived: The Seeker - BEAR (1) is in reach",
            }));

  SetSlotState({{"shuffle_doors", 2}}, {});
  result = ComputeNow();
  ItemTrials trials(result.inputs());
  const std::string blocker = trials.Explain(location_id).Text();
  EXPECT_NE(blocker.find("Starting Room - Back Right Door"), std::string::npos) << blocker;
  EXPECT_EQ(
      RouteLines(world, FindRoute(result, location_id), blocker),
      (std::vector<std::string>{
          "The way to The Seeker - BEAR (1)",
          "1. Start in Starting Room",
          "2. Starting Room \u2192 Hidden Room: door Starting Room - Back Right Door (closed)",
          "Blocked: " + blocker,
      }));

  // A location no area lists, and a result before any computation, have no route.
  EXPECT_EQ(FindRoute(result, 1).end, Route::End::kUnknownLocation);
  EXPECT_EQ(FindRoute(ReachabilityResult(), location_id).end, Route::End::kUnknownLocation);
}

}  // namespace
