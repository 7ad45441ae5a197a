// The model follows a real connection to the test server on 127.0.0.1: a connection, with its
// options, item list and data-storage values, costs one reachability computation, and so does a
// reconnection that brings an item more; a burst of item packets read off the socket costs a few,
// while other threads read the views and the slot state's snapshots (under ThreadSanitizer too).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "connection/ap_state.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/slot_fixture.h"
#include "tracker/tracker_model.h"

namespace {

using namespace std::chrono_literals;

// Waits until `done` holds, at most `timeout`.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The slot of both tests: three items, a location checked, two missing, an achievement done.
ap_test::ServerOptions SlotOptions() {
  ap_test::ServerOptions options;
  options.slots[0].slot_data = {
      {"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
      {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
      {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
  options.slots[0].items = {{9000, 1000, 2}, {9001, 1001, 2}, {9002, 1002, 2}};
  options.slots[0].checked_locations = {201};
  options.slots[0].missing_locations = {101, 102};
  options.data_storage["Lingo_1_Achievement|The Finisher"] = true;
  return options;
}

// Each test starts from a slot state that no connection has written, whatever ran before it.
class TrackerModelConnection : public testing::Test {
 protected:
  void SetUp() override {
    LoadMapWorld();
    GetSlotState().ResetSlotState();
  }
  void TearDown() override { GetAPState().Disconnect(); }
};

TEST_F(TrackerModelConnection, OneComputationPerConnection) {
  const WorldData& world = GetWorldData();
  ap_test::APTestServer server(SlotOptions());
  TrackerModel model(world, GetSlotState());

  for (int connection = 1; connection <= 2; ++connection) {
    SCOPED_TRACE(connection);
    const uint64_t before = model.Recomputes();
    const size_t notifies = server.ReceivedCommands("SetNotify").size();
    if (connection == 1) {
      APConnect(server.address(), "Player", "");
    } else {
      // Sent while the tracker is away: it comes with the item list of the next socket.
      server.SendItems({{9003, 1003, 2}}, /*announce=*/false);
      server.DropClients();
    }
    ASSERT_TRUE(WaitUntil([&] { return server.ReceivedCommands("SetNotify").size() > notifies; }));
    // Everything the connection brings has been shown.
    ASSERT_TRUE(WaitUntil([&] {
      const std::shared_ptr<const TrackerView> view = model.View();
      return view->has_slot && view->slot->ReceivedItemCount() == 2 + connection &&
             view->achievements_done == 3 && !view->slot->IsSyncing();
    }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(model.Recomputes(), before + 1);
    EXPECT_EQ(model.View()->slot_counts.locations, 3);
  }
}

TEST_F(TrackerModelConnection, ABurstOfItemPacketsIsMergedWhileViewsAreRead) {
  constexpr int kPackets = 1000;
  ap_test::APTestServer server(SlotOptions());
  TrackerModel model(GetWorldData(), GetSlotState());
  APConnect(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([&] {
    const std::shared_ptr<const TrackerView> view = model.View();
    return view->has_slot && view->slot->ReceivedItemCount() == 3 && !view->slot->IsSyncing();
  }));
  const uint64_t before = model.Recomputes();

  // Readers on two threads, as the window and a side page read, while the network thread writes:
  // every view's counts belong to the snapshot it was made from, and no snapshot goes back.
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  auto read = [&] {
    uint64_t last_version = 0;
    while (!done) {
      const std::shared_ptr<const TrackerView> view = model.View();
      if (view->slot_counts.checked != static_cast<int>(view->slot->CheckedLocations().size())) {
        ++wrong;
      }
      const std::shared_ptr<const SlotSnapshot> snapshot = GetSlotState().Snapshot();
      if (snapshot->version() < last_version) ++wrong;
      last_version = snapshot->version();
      if (snapshot->ReceivedItems().size() != static_cast<size_t>(snapshot->ReceivedItemCount())) {
        ++wrong;
      }
    }
  };
  std::thread window_thread(read), page_thread(read);

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPackets; ++i) {
    server.SendItems({{9000 + i % 3, 2000 + i, 2}});
    if (i == kPackets / 2) server.SendCheckedLocations({102});
  }
  const bool arrived = WaitUntil([&] {
    const std::shared_ptr<const TrackerView> view = model.View();
    return view->slot->ReceivedItemCount() == 3 + kPackets && view->slot_counts.checked == 2;
  });
  const auto burst = std::chrono::steady_clock::now() - start;
  done = true;
  window_thread.join();
  page_thread.join();
  ASSERT_TRUE(arrived);
  std::this_thread::sleep_for(2 * TrackerModel::kMergeInterval);

  const uint64_t computations = model.Recomputes() - before;
  EXPECT_GE(computations, 1u);
  EXPECT_LE(computations, 2 + static_cast<uint64_t>(burst / TrackerModel::kMergeInterval))
      << "over " << std::chrono::duration<double, std::milli>(burst).count() << " ms";
  EXPECT_LT(computations, 100u);
  EXPECT_EQ(wrong, 0);
  const std::shared_ptr<const TrackerView> view = model.View();
  EXPECT_EQ(view->slot->ReceivedItems().size(), static_cast<size_t>(3 + kPackets));
  EXPECT_EQ(view->slot->ReceivedItems().back().location_id, 2000 + kPackets - 1);
  EXPECT_EQ(view->slot_counts.locations, 3);
  EXPECT_EQ(view->slot_counts.checked, 2);
}

}  // namespace
