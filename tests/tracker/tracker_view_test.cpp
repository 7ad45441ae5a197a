// The rules of counting and checking, as the views get them from the model: each area's state,
// its rows and their ticks, the slot's counts, what came newly in reach, the achievements and the
// goal; on the map tests' fixture world, without a display.
//
// In that world REACHABLE (Starting Room), GO (Hub Room), DONE (Done Room), BOTTOM (Orange Tower
// Seventh Floor) and every other checked panel are in reach; SEALED, DOOMED (Sealed Room) and THE
// END, which need Sealed Room, are not. CLUE (Done Room) and TREASURE (Hunt Room) are hunt panels;
// THE END, SAME, THIS, TYPE and WRITE are no check of the standard set.

#include "tracker/tracker_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/support/slot_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = TrackerViewBuilder::Clock;

class TrackerViewTest : public testing::Test {
 protected:
  void SetUp() override {
    LoadMapWorld();
    ResetSlot();
    builder_.emplace(GetWorldData());
  }
  void TearDown() override { SetGameDataDirectory(""); }

  // The next view of the slot state as it is now, `later` after the first.
  TrackerView Build(TrackerSettings settings = {}, Clock::duration later = 0s) {
    std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
    auto reach = std::make_shared<const ReachabilityResult>(
        slot->HasSlot() ? ComputeReachability(GetWorldData(), *slot) : ReachabilityResult());
    return builder_->Build(slot, reach, settings, ++version_, start_ + later);
  }

  static const AreaView& Area(const TrackerView& view, const std::string& name) {
    return view.areas.at(AreaId(name));
  }

  std::optional<TrackerViewBuilder> builder_;
  uint64_t version_ = 0;
  const Clock::time_point start_ = Clock::now();
};

TEST_F(TrackerViewTest, AreaStatesAndTheMapsCounts) {
  using enum AreaState;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool show_hunt_panels;
    std::map<std::string, AreaState> states;  // areas not named keep the states before
    MapProgress progress;
  };
  // 30 counted locations: the 29 checks of the standard set and the goal, THE END.
  const std::vector<Case> cases = {
      {"no slot: nothing is known",
       [] { GetSlotState().ResetSlotState(); },
       false,
       {{"Starting Room", kNoSlot}, {"Sealed Room", kNoSlot}, {"Done Room", kNoSlot}},
       {false, 0, 0, 0, 0}},
      {"a fresh slot",
       [] { ResetSlot(); },
       false,
       {{"Starting Room", kSomeInReach},
        {"Hub Room", kAllInReach},
        {"Sealed Room", kNoneInReach},
        {"Done Room", kAllInReach},
        {"Orange Tower Seventh Floor", kSomeInReach}},
       {true, 0, 30, 27, 0}},
      {"checked locations are done",
       [] {
         CheckLocations({LocationId("Done Room", "DONE"), LocationId("Hub Room", "GO")});
       },
       false,
       {{"Done Room", kDone}, {"Hub Room", kDone}},
       {true, 2, 30, 25, 0}},
      {"shown hunt panels count, reachable until solved",
       [] {},
       true,
       {{"Done Room", kAllInReach}, {"Hunt Room", kAllInReach}},
       {true, 2, 32, 27, 0}},
      {"a solved hunt panel is done",
       [] { StoreSlotValue("Hunt|" + std::to_string(LocationId("Done Room", "CLUE")), true); },
       true,
       {{"Done Room", kDone}, {"Hunt Room", kAllInReach}},
       {true, 3, 32, 26, 0}},
      {"the goal's location checked is not the goal",
       [] {
         CheckLocations({LocationId("Orange Tower Seventh Floor", "BOTTOM"),
                         LocationId("Orange Tower Seventh Floor", "THE END")});
       },
       false,
       {{"Orange Tower Seventh Floor", kNoneInReach}},
       {true, 3, 30, 24, 0}},
      {"the goal reached is",
       [] { StoreClientStatus(30); },
       false,
       {{"Orange Tower Seventh Floor", kDone}},
       {true, 4, 30, 24, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const TrackerView view = Build({c.show_hunt_panels});
    for (const auto& [area, state] : c.states) {
      EXPECT_EQ(AreaStateName(Area(view, area).state), std::string(AreaStateName(state))) << area;
    }
    EXPECT_EQ(view.progress, c.progress) << view.progress.checked << " of " << view.progress.total
                                         << ", " << view.progress.in_reach << " in reach";
    EXPECT_EQ(Area(view, "Hunt Room").shown, c.show_hunt_panels);
  }
}

// The rows of a list: which locations are listed, ticked and coloured as in reach.
TEST_F(TrackerViewTest, RowsTickWhatTheServerReports) {
  struct Row {
    int location_id;
    bool checked;
    bool reachable;
    bool operator==(const Row&) const = default;
  };
  auto rows_of = [](const TrackerView& view, const std::string& area) {
    std::vector<Row> rows;
    for (const LocationRow& row : Area(view, area).rows) {
      rows.push_back({row.location_id, row.checked, row.reachable});
    }
    return rows;
  };
  const int bottom = LocationId("Orange Tower Seventh Floor", "BOTTOM");
  const int end = LocationId("Orange Tower Seventh Floor", "THE END");
  const int done = LocationId("Done Room", "DONE");
  const int clue = LocationId("Done Room", "CLUE");

  // The goal is listed only where the location checks include it; its row ticks once the goal is
  // reached or its location is checked.
  EXPECT_EQ(rows_of(Build(), "Orange Tower Seventh Floor"),
            (std::vector<Row>{{bottom, false, true}}));
  ResetSlot({{"location_checks", 2}});
  EXPECT_EQ(rows_of(Build(), "Orange Tower Seventh Floor"),
            (std::vector<Row>{{bottom, false, true}, {end, false, false}}));
  CheckLocations({end});
  EXPECT_EQ(rows_of(Build(), "Orange Tower Seventh Floor"),
            (std::vector<Row>{{bottom, false, true}, {end, true, false}}));
  ResetSlot({{"location_checks", 2}});
  StoreClientStatus(30);
  const TrackerView goal = Build();
  EXPECT_EQ(rows_of(goal, "Orange Tower Seventh Floor"),
            (std::vector<Row>{{bottom, false, true}, {end, true, false}}));
  EXPECT_TRUE(goal.goal_reached);
  EXPECT_EQ(Area(goal, "Orange Tower Seventh Floor").rows_checked, 1);

  // A hunt panel is a row while hunt panels are shown, ticked once solved.
  ResetSlot();
  StoreSlotValue("Hunt|" + std::to_string(clue), true);
  EXPECT_EQ(rows_of(Build(), "Done Room"), (std::vector<Row>{{done, false, true}}));
  EXPECT_EQ(rows_of(Build({true}), "Done Room"),
            (std::vector<Row>{{done, false, true}, {clue, true, true}}));

  // Without a slot every row reads as in reach, since nothing is known.
  GetSlotState().ResetSlotState();
  EXPECT_EQ(rows_of(Build(), "Sealed Room"),
            (std::vector<Row>{{LocationId("Sealed Room", "DOOMED"), false, true}}));
}

// Once the server names the slot's locations, they are what is listed and counted; the goal keeps
// its own rule, and an id the world does not know counts only among the slot's locations.
TEST_F(TrackerViewTest, TheServersListOfTheSlotsLocations) {
  const int reachable = LocationId("Starting Room", "REACHABLE");
  const int same = LocationId("Starting Room", "SAME");
  const int go = LocationId("Hub Room", "GO");
  const TrackerView before = Build();
  EXPECT_EQ(before.slot_counts.locations, 29);
  EXPECT_EQ(before.slot_counts.in_reach, 27);

  NameSlotLocations({reachable, same, 999999}, {go});
  const TrackerView view = Build();
  EXPECT_TRUE(Area(view, "Starting Room").shown);
  EXPECT_TRUE(Area(view, "Hub Room").shown);
  EXPECT_FALSE(Area(view, "Sealed Room").shown);
  EXPECT_FALSE(Area(view, "Long Hall").shown);
  EXPECT_FALSE(Area(view, "Orange Tower Seventh Floor").shown) << "BOTTOM is not named";
  EXPECT_EQ(Area(view, "Starting Room").rows.size(), 2u);
  EXPECT_EQ(Area(view, "Starting Room").state, AreaState::kAllInReach);
  EXPECT_EQ(view.slot_counts.locations, 4);
  EXPECT_EQ(view.slot_counts.checked, 1);
  EXPECT_EQ(view.slot_counts.in_reach, 2);
  EXPECT_EQ(view.progress, (MapProgress{true, 1, 3, 2, 0}));
}

TEST_F(TrackerViewTest, WhatComesNewlyInReach) {
  GetSlotState().SetGame({"0.6.2", "seed-a", "Player", 1});
  const TrackerView first = Build();
  EXPECT_EQ(first.progress.new_in_reach, 0) << "what the slot had as the game became known";

  // Past the settling time, a location that starts to count and is in reach is new.
  NameSlotLocations({LocationId("Starting Room", "REACHABLE"), LocationId("Hub Room", "GO")}, {});
  const TrackerView second = Build({}, 3s);
  EXPECT_EQ(second.progress.new_in_reach, 0) << "seen in reach before";
  NameSlotLocations({LocationId("Starting Room", "SAME"), LocationId("Starting Room", "THIS")}, {});
  const TrackerView third = Build({}, 3s);
  EXPECT_EQ(third.progress.new_in_reach, 2);
  EXPECT_TRUE(Area(third, "Starting Room").newly_in_reach);
  EXPECT_FALSE(Area(third, "Hub Room").newly_in_reach);

  // A reader that skipped the third view still learns of it from a later one.
  const TrackerView fourth = Build({}, 4s);
  EXPECT_EQ(fourth.progress.new_in_reach, 0);
  EXPECT_FALSE(Area(fourth, "Starting Room").newly_in_reach);
  EXPECT_TRUE(fourth.GainedSince(Area(fourth, "Starting Room"), second.version));
  EXPECT_FALSE(fourth.GainedSince(Area(fourth, "Starting Room"), third.version));
  EXPECT_EQ(fourth.NewInReachSince(&second), 2);
  EXPECT_EQ(fourth.NewInReachSince(&third), 0);

  // What only shows because hunt panels were switched on is not new; another game starts afresh,
  // and its own first state is not new either, until its item list has come.
  EXPECT_EQ(Build({true}, 5s).progress.new_in_reach, 0);
  GetSlotState().SetGame({"0.6.2", "seed-b", "Player", 1});
  EXPECT_EQ(Build({true}, 6s).progress.new_in_reach, 0);
  GetSlotState().RecordReceivedItems({{444, -2, 0, 0}});
  EXPECT_EQ(Build({true}, 6500ms).progress.new_in_reach, 0);
  NameSlotLocations({LocationId("Starting Room", "SAME"), LocationId("Starting Room", "THIS"),
                     LocationId("Starting Room", "TYPE")},
                    {});
  EXPECT_EQ(Build({true}, 7s).progress.new_in_reach, 1);
}

TEST_F(TrackerViewTest, AchievementsAreDoneByTheirValueOrTheirPanelsLocation) {
  auto done = [](const TrackerView& view) {
    std::vector<std::string> names;
    for (const AchievementView& achievement : view.achievements) {
      if (achievement.done) names.push_back(achievement.name);
    }
    return names;
  };
  const TrackerView fresh = Build();
  ASSERT_EQ(fresh.achievements.size(), 6u);
  EXPECT_EQ(fresh.achievements.front().name, "An Early Start");
  EXPECT_EQ(fresh.achievements.back().name, "a quiet one") << "sorted byte by byte";
  EXPECT_TRUE(done(fresh).empty());

  StoreSlotValue("Achievement|The Finisher", true);
  CheckLocations({LocationId("Hub Room", "GO")});
  const TrackerView view = Build();
  // The Wanderer is the achievement of two panels: both rows are done.
  EXPECT_EQ(done(view), (std::vector<std::string>{"The Finisher", "The Wanderer", "The Wanderer"}));
  EXPECT_EQ(view.achievements_done, 3);
  StoreSlotValue("Achievement|The Finisher", false);
  EXPECT_EQ(Build().achievements_done, 2);
}

}  // namespace
