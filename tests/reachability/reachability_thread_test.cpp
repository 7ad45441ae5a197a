// Computations publish their results while the views read them from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game_data/world.h"
#include "reachability/reachability.h"
#include "tests/reachability/reachability_test.h"

namespace {

// In the options world HI (location 1) is reachable and UNDETERRED (21) out of reach under every
// slot state the writer sets, so any reading of a torn result shows up as a wrong answer.
constexpr int kAlwaysReachable = 1;
constexpr int kNeverReachable = 21;
constexpr int kSometimesReachable = 10;

TEST(ReachabilityThreads, ReadersSeeOnlyWholeResults) {
  constexpr int kComputations = 200;
  LoadFixtureWorld("options");
  SetSlotState({}, {});
  RecalculateReachability();

  std::atomic<int> running{2};
  // The poll thread: the slot state changes, then the refresh step recomputes.
  std::thread poll_thread([&] {
    for (int i = 0; i < kComputations; ++i) {
      SetSlotState({{"shuffle_doors", i % 2}}, {});
      RecalculateReachability();
    }
    --running;
  });
  // The user-interface thread's refresh right after connecting may overlap it.
  std::thread connect_refresh([&] {
    for (int i = 0; i < kComputations; ++i) RecalculateReachability();
    --running;
  });

  int wrong = 0;
  for (int reads = 0; running > 0 && reads < 2000000; ++reads) {
    if (!IsLocationReachable(kAlwaysReachable)) ++wrong;
    if (IsLocationReachable(kNeverReachable)) ++wrong;
    IsLocationReachable(kSometimesReachable);
  }
  poll_thread.join();
  connect_refresh.join();

  EXPECT_EQ(wrong, 0);
  SetSlotState({}, {});
  RecalculateReachability();
  EXPECT_TRUE(IsLocationReachable(kSometimesReachable));
  SetGameDataDirectory("");
}

}  // namespace
