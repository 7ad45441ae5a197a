// Computations publish their results while the views, and the one-item trials, read them from
// another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "game_data/world.h"
#include "reachability/item_trials.h"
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

// The one-item trials are asked for on another thread while computations are published: each
// answer belongs to one whole computation.
TEST(ReachabilityThreads, TrialsFollowThePublishedComputations) {
  constexpr int kComputations = 100;
  LoadFixtureWorld("explain");
  SetSlotState({}, {});
  RecalculateReachability();

  std::atomic<bool> done{false};
  std::thread poll_thread([&] {
    for (int i = 0; i < kComputations; ++i) {
      SetSlotState({{"shuffle_doors", 2 * (i % 2)}}, {});
      RecalculateReachability();
    }
    done = true;
  });
  int wrong = 0;
  int asked = 0;
  while (!done || asked == 0) {
    std::optional<LocationExplanation> explanation = ExplainLocation(10);
    const std::string text = explanation ? explanation->Text() : "";
    if (text != "In reach" && text != "Needs any one of: Starting Room - Plain Door") ++wrong;
    ++asked;
  }
  poll_thread.join();
  EXPECT_EQ(wrong, 0);
  SetGameDataDirectory("");
}

}  // namespace
