// The cost of the two biggest packets a tracker gets: one ReceivedItems of 10,000 items and one
// Connected with 5,000 checked locations and Lingo-sized slot data, each parsed, checked against
// its schema and handed to the handlers; and a Connected of 5,000 locations read on into the slot
// state as the tracker's handlers do, the slot's location set built. The session benchmarks
// leave the network out; the socket one measures the same ReceivedItems from the test server's
// send to the handler.

#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "bench/ap_client/quiet_session.h"
#include "connection/ap_client/session.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"

#ifdef VANTREL_BENCH_WITH_SERVER
#include "connection/ap_client/ap_client.h"
#include "tests/support/ap_server/ap_test_server.h"
#endif

namespace {

using nlohmann::json;

using bench::Drain;
using bench::OpenAndLogIn;
using bench::QuietLink;

std::string ReceivedItemsFrame(int count) {
  std::mt19937_64 random(7);
  json items = json::array();
  for (int i = 0; i < count; ++i) {
    items.push_back({{"item", 444400000 + static_cast<int64_t>(random() % 2000)},
                     {"location", static_cast<int64_t>(random() % 90000000000LL)},
                     {"player", 1 + static_cast<int>(random() % 40)},
                     {"flags", static_cast<int>(random() % 8)},
                     {"class", "NetworkItem"}});
  }
  return json::array({{{"cmd", "ReceivedItems"}, {"index", 0}, {"items", std::move(items)}}})
      .dump();
}

json LingoSlotData() {
  json paintings = json::object();
  for (int i = 0; i < 60; ++i) {
    paintings["entrance_painting_" + std::to_string(i)] = "exit_painting_" + std::to_string(59 - i);
  }
  return {{"shuffle_doors", 2},
          {"shuffle_colors", 1},
          {"shuffle_paintings", 1},
          {"mastery_achievements", 21},
          {"level_2_requirement", 223},
          {"location_checks", 2},
          {"victory_condition", 0},
          {"early_color_hallways", 0},
          {"enable_pilgrimage", 1},
          {"pilgrimage_allows_roof_access", 0},
          {"pilgrimage_allows_paintings", 1},
          {"sunwarp_access", 3},
          {"shuffle_sunwarps", 1},
          {"painting_entrance_to_exit", std::move(paintings)},
          {"sunwarp_permutation", {3, 7, 1, 10, 5, 0, 11, 2, 8, 4, 9, 6}},
          {"seed", 1234567890123}};
}

std::string ConnectedFrame(int checked, int missing = 1000) {
  json players = json::array();
  json slot_info = json::object();
  for (int slot = 1; slot <= 30; ++slot) {
    std::string name = "Player" + std::to_string(slot);
    players.push_back(
        {{"team", 0}, {"slot", slot}, {"alias", name}, {"name", name}, {"class", "NetworkPlayer"}});
    slot_info[std::to_string(slot)] = {{"name", name},
                                       {"game", slot == 1 ? "Lingo" : "Another Game"},
                                       {"type", 1},
                                       {"group_members", json::array()},
                                       {"class", "NetworkSlot"}};
  }
  json checked_locations = json::array();
  for (int i = 0; i < checked; ++i) checked_locations.push_back(444400000 + i);
  json missing_locations = json::array();
  for (int i = 0; i < missing; ++i) missing_locations.push_back(444500000 + i);
  return json::array({{{"cmd", "Connected"},
                       {"team", 0},
                       {"slot", 1},
                       {"players", std::move(players)},
                       {"missing_locations", std::move(missing_locations)},
                       {"checked_locations", std::move(checked_locations)},
                       {"slot_info", std::move(slot_info)},
                       {"hint_points", 12},
                       {"slot_data", LingoSlotData()}}})
      .dump();
}

void BM_ReceivedItems10000(benchmark::State& state) {
  const std::string frame = ReceivedItemsFrame(10000);
  std::size_t delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QuietLink link;
    ap::APSession session("bench", "Lingo", link, {});
    session.handlers.items_received = [&](const std::vector<NetworkItem>& items) {
      delivered = items.size();
    };
    OpenAndLogIn(session);
    session.QueueText(
        R"([{"cmd":"Connected","team":0,"slot":1,"missing_locations":[],"checked_locations":[]}])");
    Drain(session);
    std::string text = frame;
    state.ResumeTiming();

    session.QueueText(std::move(text));
    Drain(session);
    benchmark::DoNotOptimize(delivered);
  }
  if (delivered != 10000) state.SkipWithError("the items did not arrive");
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_ReceivedItems10000)->Unit(benchmark::kMillisecond);

void BM_Connected5000Checked(benchmark::State& state) {
  const std::string frame = ConnectedFrame(5000);
  std::size_t checked = 0;
  std::size_t slot_data_keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QuietLink link;
    ap::APSession session("bench", "Lingo", link, {});
    session.handlers.slot_connected = [&](const json& data) { slot_data_keys = data.size(); };
    session.handlers.location_checked = [&](const std::vector<int64_t>& ids) {
      checked = ids.size();
    };
    OpenAndLogIn(session);
    std::string text = frame;
    state.ResumeTiming();

    session.QueueText(std::move(text));
    Drain(session);
    benchmark::DoNotOptimize(checked);
  }
  if (checked != 5000 || slot_data_keys == 0) state.SkipWithError("the packet did not arrive");
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_Connected5000Checked)->Unit(benchmark::kMillisecond);

// A Connected naming 5,000 locations of the slot, 1,000 of them checked, from the frame to the
// slot state: the options read, the slot's location set and checked set built, and the checked
// locations recorded (each logged) as the tracker's handlers do. On the real world where it is
// beside the checkout, so that the ids the world does not know are looked for too.
void BM_Connected5000LocationsIntoTheSlotState(benchmark::State& state) {
  SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
  const std::string frame = ConnectedFrame(1000, 4000);
  SlotState& slot = GetSlotState();
  for (auto _ : state) {
    state.PauseTiming();
    QuietLink link;
    ap::APSession session("bench", "Lingo", link, {});
    session.handlers.slot_connected = [&](const json& data) {
      slot.ReadSlotOptions(data);
      slot.ReadConnectedLocations(session.missing_locations(), session.checked_locations());
    };
    session.handlers.location_checked = [&](const std::vector<int64_t>& ids) {
      slot.RecordCheckedLocations(ids);
    };
    OpenAndLogIn(session);
    slot.ResetSlotState();
    std::string text = frame;
    state.ResumeTiming();

    session.QueueText(std::move(text));
    Drain(session);
  }
  if (slot.Snapshot()->SlotLocations().size() != 5000) state.SkipWithError("the set was not built");
}
BENCHMARK(BM_Connected5000LocationsIntoTheSlotState)->Unit(benchmark::kMillisecond);

#ifdef VANTREL_BENCH_WITH_SERVER
// From the test server's send on 127.0.0.1 to the items handler, WebSocket framing included.
void BM_ReceivedItems10000OverLocalSocket(benchmark::State& state) {
  ap_test::APTestServer server;
  APClient client("bench", "Lingo", server.address(), "");
  std::size_t delivered = 0;
  client.set_room_info_handler([&] {
    client.ConnectSlot("Player", "", 7, {"Tracker"}, {0, 4, 0});
  });
  client.set_items_received_handler(
      [&](const std::vector<NetworkItem>& items) { delivered = items.size(); });
  auto wait = [&](auto done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) client.poll();
    return done();
  };
  if (!wait([&] { return client.state() == APClientState::kSlotConnected; })) {
    state.SkipWithError("no connection to the test server");
    return;
  }
  // A full resend from index 0 delivers everything while nothing has arrived yet, and only an
  // empty tail after that; so each round is sent after a fresh login on a fresh socket.
  const std::string frame = ReceivedItemsFrame(10000);
  for (auto _ : state) {
    state.PauseTiming();
    delivered = 0;
    client.ConnectSlot("Player", "", 7, {"Tracker"}, {0, 4, 0});  // reopens the socket
    if (!wait([&] { return client.state() == APClientState::kSlotConnected; })) {
      state.SkipWithError("reconnect failed");
      return;
    }
    state.ResumeTiming();
    server.SendRaw(frame);
    if (!wait([&] { return delivered == 10000; })) {
      state.SkipWithError("the items did not arrive");
      return;
    }
  }
}
BENCHMARK(BM_ReceivedItems10000OverLocalSocket)->Unit(benchmark::kMillisecond)->Iterations(20);
#endif

}  // namespace

BENCHMARK_MAIN();
