// The slot state is written on the poll thread while the user-interface thread and the
// reachability computation read it: every read sees a whole update, never part of one, also
// while the poll thread empties the whole state (a refusal, another room) now and then.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "slot_state/slot_state.h"
#include "tests/support/slot_accessors.h"

namespace {

using nlohmann::json;

TEST(SlotStateThreads, AccessorsRunWhileHandlersUpdate) {
  constexpr int kUpdates = 300;
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.SetDataStoragePrefix(1);
  state.SetVictoryKeyAndMakeKeyList(0, 1);

  const json options_a = {{"shuffle_doors", 1},
                          {"shuffle_colors", 1},
                          {"shuffle_paintings", 1},
                          {"mastery_achievements", 5},
                          {"level_2_requirement", 6},
                          {"location_checks", 1},
                          {"victory_condition", 1},
                          {"sunwarp_access", 2},
                          {"shuffle_sunwarps", 1},
                          {"painting_entrance_to_exit", {{"a", "b"}}},
                          {"sunwarp_permutation", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  json options_b = options_a;
  options_b["shuffle_doors"] = 2;
  options_b["mastery_achievements"] = 7;
  options_b["painting_entrance_to_exit"] = {{"c", "d"}, {"e", "f"}};

  std::atomic<bool> done{false};
  std::thread poll_thread([&] {
    for (int i = 0; i < kUpdates; ++i) {
      if (i % 10 == 5) {
        state.ResetSlotState();
        state.SetVictoryKeyAndMakeKeyList(0, 1);
      }
      state.ClearInventory();
      state.CountReceivedItems({444, 444, 445});
      state.RecordCheckedLocations({i});
      state.ReadSlotOptions(i % 2 == 0 ? options_a : options_b);
      state.StoreRetrievedValues({{"Lingo_1_Hunt|7", i % 2 == 0}, {"_read_client_status_0_1", 30}});
    }
    done = true;
  });

  int reads = 0;
  bool consistent = true;
  while (!done && reads < 1000000) {
    ++reads;
    HasItem(444, 2);
    int doors = GetDoorShuffle();
    if (doors != 0 && doors != 1 && doors != 2) consistent = false;
    auto mapping = GetPaintingMapping();
    if (!(mapping.empty() || mapping.size() == 1 || mapping.size() == 2)) consistent = false;
    const size_t sunwarps = GetSunwarpMapping().size();
    if (sunwarps != 0 && sunwarps != 6) consistent = false;
    HasSlot();
    int mastery = GetMasteryRequirement();
    if (mastery != 21 && mastery != 5 && mastery != 7) consistent = false;
    IsLocationChecked(3);
    IsLocationIncluded(3);
    IsHuntPanelSolved(7);
    HasReachedGoal();
    HasAchievement("The Welcome");
  }
  poll_thread.join();

  EXPECT_TRUE(consistent);
  EXPECT_TRUE(IsLocationChecked(kUpdates - 1));
  EXPECT_EQ(GetMasteryRequirement(), 7);
  EXPECT_TRUE(HasReachedGoal());
}

}  // namespace

namespace {

// A reader's snapshot is one moment of the state: an update's parts (the count and the list of
// the items received, the painting option and its mapping) are never seen one without the other.
TEST(SlotStateThreads, EachSnapshotShowsWholeUpdates) {
  constexpr int kUpdates = 500;
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  const nlohmann::json shuffled = {{"shuffle_paintings", 1},
                                   {"painting_entrance_to_exit", {{"a", "b"}}}};
  const nlohmann::json plain = {{"shuffle_paintings", 0}};
  std::atomic<bool> done{false};
  std::thread network_thread([&] {
    for (int i = 0; i < kUpdates; ++i) {
      // Options without painting shuffle keep an earlier mapping; after a reset there is none.
      if (i % 2 != 0) state.ResetSlotState();
      state.RecordReceivedItems({{444, 1, 2, static_cast<int64_t>(GetReceivedItems().total)}});
      state.ReadSlotOptions(i % 2 == 0 ? shuffled : plain);
    }
    done = true;
  });
  int torn = 0;
  uint64_t last_version = 0;
  while (!done) {
    const std::shared_ptr<const SlotSnapshot> now = state.Snapshot();
    if (now->ReceivedItemCount() != static_cast<int>(now->ReceivedItems().size())) ++torn;
    if (now->options().painting_shuffle != !now->PaintingMapping().empty()) ++torn;
    if (now->version() < last_version) ++torn;
    last_version = now->version();
  }
  network_thread.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
