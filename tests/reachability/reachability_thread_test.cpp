// Computations run on several threads at once, each from its own snapshot of the slot state,
// while the connection's thread keeps changing the state: every result belongs wholly to the
// snapshot it was computed from.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_data/world.h"
#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/reachability/reachability_test.h"

namespace {

// In the options world HI (location 1) is reachable and UNDETERRED (21) out of reach under every
// slot state the writer sets; PLAIN (10) only without door shuffle.
constexpr int kAlwaysReachable = 1;
constexpr int kNeverReachable = 21;
constexpr int kReachableWithoutDoorShuffle = 10;

TEST(ReachabilityThreads, ComputationsFromSnapshotsBesideTheWriter) {
  constexpr int kChanges = 200;
  LoadFixtureWorld("options");
  const WorldData& world = GetWorldData();
  SetSlotState({}, {});

  std::atomic<bool> done{false};
  std::thread network_thread([&] {
    for (int i = 0; i < kChanges; ++i) SetSlotState({{"shuffle_doors", i % 2}}, {});
    done = true;
  });
  std::atomic<int> wrong{0};
  auto compute = [&] {
    int computed = 0;
    while (!done || computed == 0) {
      const std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
      const ReachabilityResult result = ComputeReachability(world, *slot);
      const bool doors_shuffled = slot->options().door_shuffle != kDoorShuffleNone;
      if (!result.IsLocationReachable(kAlwaysReachable)) ++wrong;
      if (result.IsLocationReachable(kNeverReachable)) ++wrong;
      if (result.IsLocationReachable(kReachableWithoutDoorShuffle) == doors_shuffled) ++wrong;
      ++computed;
    }
  };
  std::thread model_thread(compute);
  compute();
  network_thread.join();
  model_thread.join();
  EXPECT_EQ(wrong, 0);
  SetGameDataDirectory("");
}

// The one-item trials of one computation are asked for on two threads at once, as the popups'
// tooltips and the Next items page do, while new computations are made.
TEST(ReachabilityThreads, TrialsOfOneComputationAnswerEveryThread) {
  constexpr int kComputations = 50;
  LoadFixtureWorld("explain");
  int wrong = 0;
  for (int i = 0; i < kComputations; ++i) {
    SetSlotState({{"shuffle_doors", 2 * (i % 2)}}, {});
    auto trials = std::make_shared<ItemTrials>(ComputeNow().inputs());
    const std::string expected =
        i % 2 == 0 ? "In reach" : "Needs any one of: Starting Room - Plain Door";
    std::string other;
    std::thread asker([&] { other = trials->Explain(10).Text(); });
    const std::string here = trials->Explain(10).Text();
    asker.join();
    wrong += (here != expected) + (other != expected);
  }
  EXPECT_EQ(wrong, 0);
  SetGameDataDirectory("");
}

}  // namespace
