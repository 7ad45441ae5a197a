// From a ReceivedItems frame read off the socket to the view the model publishes, on the real
// world file with a slot halfway through: the frame parsed and checked by the protocol client's
// session, its items recorded in the slot state as the connection's handler does, and the
// model's worker woken, computing reachability anew and publishing the view. Timed from the
// frame's hand-over to the session to the model's call that a view is out. Frames come further
// apart than the model's merge interval, as single packets during play do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ap_client/quiet_session.h"
#include "connection/ap_client/session.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/reachability/reachability_test.h"
#include "tracker/tracker_model.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

using bench::Drain;
// The model's word that a view is out, with when it came.
class Publications {
 public:
  void Published() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      last_ = Clock::now();
    }
    published_.notify_all();
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // When the view after the `seen`th came out; none within a second.
  std::optional<Clock::time_point> After(int seen) {
    std::unique_lock lock(mutex_);
    if (!published_.wait_for(lock, std::chrono::seconds(1), [&] { return count_ > seen; })) {
      return std::nullopt;
    }
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable published_;
  int count_ = 0;
  Clock::time_point last_;
};

void BM_ReceivedItemsFrameToPublishedView(benchmark::State& state) {
  if (!std::filesystem::exists(VANTREL_REAL_WORLD_DIR "/LL1.yaml")) {
    state.SkipWithError("the real game data is not beside this checkout");
    return;
  }
  SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
  const WorldData& world = GetWorldData();
  SlotState& slot = GetSlotState();
  const std::vector<int64_t> every = EveryItemOfTheWorld();
  std::vector<int64_t> held;
  for (size_t i = 0; i < every.size(); i += 2) held.push_back(every[i]);
  SetSlotState({{"shuffle_doors", 1}, {"shuffle_colors", 1}}, held);

  bench::QuietLink link;
  ap::APSession session("bench", "Lingo", link, {});
  // What the connection's items handler does.
  session.handlers.items_received = [&](const std::vector<NetworkItem>& items) {
    std::vector<ReceivedItem> received;
    received.reserve(items.size());
    for (const NetworkItem& item : items) {
      received.push_back({item.item, item.location, item.player, item.index});
    }
    slot.RecordReceivedItems(received);
  };
  bench::OpenAndLogIn(session);
  session.QueueText(
      R"([{"cmd":"Connected","team":0,"slot":1,"missing_locations":[],"checked_locations":[]}])");
  Drain(session);

  Publications publications;
  TrackerModel model(world, slot, [&] { publications.Published(); });
  // The worker's first view, of the slot as it is.
  if (!publications.After(0)) {
    state.SkipWithError("the model published no view");
    return;
  }

  const int per_frame = static_cast<int>(state.range(0));
  int64_t index = 0;
  size_t next_item = 1;  // the items not held, in turn
  std::vector<double> samples;
  for (auto _ : state) {
    json items = json::array();
    for (int i = 0; i < per_frame; ++i) {
      items.push_back({{"item", every[next_item % every.size()]},
                       {"location", 1000 + index},
                       {"player", 2},
                       {"flags", 1},
                       {"class", "NetworkItem"}});
      next_item += 2;
    }
    std::string frame =
        json::array({{{"cmd", "ReceivedItems"}, {"index", index}, {"items", std::move(items)}}})
            .dump();
    index += per_frame;
    // Past the merge interval: a single packet during play.
    std::this_thread::sleep_for(TrackerModel::kMergeInterval + std::chrono::milliseconds(2));

    const int seen = publications.Count();
    const Clock::time_point start = Clock::now();
    session.QueueText(std::move(frame));
    Drain(session);
    const std::optional<Clock::time_point> published = publications.After(seen);
    if (!published) {
      state.SkipWithError("the model published no view");
      return;
    }
    const std::chrono::duration<double> elapsed = *published - start;
    state.SetIterationTime(elapsed.count());
    samples.push_back(elapsed.count());
  }
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10] * 1e3;
    state.counters["max_ms"] = samples.back() * 1e3;
  }
  state.counters["recomputes"] = static_cast<double>(model.Recomputes());
}
BENCHMARK(BM_ReceivedItemsFrameToPublishedView)
    ->Arg(1)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
