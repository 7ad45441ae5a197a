// The model follows a real connection to the test server on 127.0.0.1: a connection, with its
// options, item list and data-storage values, costs one reachability computation, and so does a
// reconnection that brings an item more.

#include <gtest/gtest.h>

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

TEST(TrackerModelConnection, OneComputationPerConnection) {
  LoadMapWorld();
  const WorldData& world = GetWorldData();
  ap_test::ServerOptions options;
  options.slots[0].slot_data = {
      {"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
      {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
      {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
  options.slots[0].items = {{9000, 1000, 2}, {9001, 1001, 2}, {9002, 1002, 2}};
  options.slots[0].checked_locations = {201};
  options.slots[0].missing_locations = {101, 102};
  options.data_storage["Lingo_1_Achievement|The Finisher"] = true;
  ap_test::APTestServer server(options);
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
  GetAPState().Disconnect();
}

}  // namespace
