// The computation at full scale, on the real world file and identifier file with a map-area file
// of our own (one area per room).

#include <gtest/gtest.h>

#include <filesystem>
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
  RecalculateReachability();
  int unreachable = 0;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (!IsLocationReachable(location.location_id)) ++unreachable;
    }
  }
  return unreachable;
}

TEST_F(RealWorldTest, EveryItemReachesEveryLocation) {
  ASSERT_GT(CountLocations(), 800);
  const std::vector<int64_t> items = EveryItemOfTheWorld();
  const json cases[] = {
      json::object(),
      {{"shuffle_doors", 1}},
      {{"shuffle_doors", 2}, {"shuffle_colors", 1}},
      {{"shuffle_doors", 2},
       {"enable_pilgrimage", 1},
       {"sunwarp_access", 3},
       {"pilgrimage_allows_roof_access", 1}},
  };
  for (const json& options : cases) {
    SCOPED_TRACE(options.dump());
    SetSlotState(options, items);
    EXPECT_EQ(CountUnreachable(), 0);
  }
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

}  // namespace
