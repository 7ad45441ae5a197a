// The refresh road of one server message on the real world file: a ReceivedItems packet of 50
// items sent by the test server, read by APState's network thread as it arrives, counted into
// the inventory, and the change reported to the listener (the tracker's model computes on its own
// worker; tracker_bench times that). Timed from the call that has the test server send the packet
// (its hand-over to the server's thread included) to the report on the network thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "connection/ap_state.h"
#include "connection/connection_events.h"
#include "game_data/world.h"
#include "tests/reachability/reachability_test.h"
#include "tests/support/ap_server/ap_test_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The window's part of the road: notes when and on which thread a change was reported.
class TimingFrame : public ConnectionListener {
 public:
  void OnConnectionEvent(ConnectionEvent event) override {
    if (!std::holds_alternative<SlotChangedEvent>(event)) return;
    {
      std::lock_guard lock(mutex_);
      last_time_ = Clock::now();
      last_thread_ = std::this_thread::get_id();
      ++redraws_;
    }
    redrawn_.notify_all();
  }

  int Redraws() {
    std::lock_guard lock(mutex_);
    return redraws_;
  }
  // Waits until a redraw after the first `before` has been requested off the calling thread, at
  // most a second; when it was.
  std::optional<Clock::time_point> WaitForRedrawAfter(int before) {
    std::unique_lock lock(mutex_);
    const auto caller = std::this_thread::get_id();
    if (!redrawn_.wait_for(lock, 1s, [&] { return redraws_ > before && last_thread_ != caller; })) {
      return std::nullopt;
    }
    return last_time_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable redrawn_;
  Clock::time_point last_time_;
  std::thread::id last_thread_;
  int redraws_ = 0;
};

// 50 of the world's items, spread over its doors, groups, colors and progressive items.
std::vector<ap_test::ServerItem> FiftyItems() {
  std::vector<int64_t> every = EveryItemOfTheWorld();
  std::vector<ap_test::ServerItem> items;
  for (size_t i = 0; i < 50 && !every.empty(); ++i) {
    items.push_back(ap_test::ServerItem{every[i * every.size() / 50], 1000 + int64_t(i), 2, 1});
  }
  return items;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void BM_ReceivedItemsToRedraw(benchmark::State& state) {
  if (!std::filesystem::exists(VANTREL_REAL_WORLD_DIR "/LL1.yaml")) {
    state.SkipWithError("the real game data is not beside this checkout");
    return;
  }
  SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
  const std::vector<ap_test::ServerItem> items = FiftyItems();

  ap_test::ServerOptions options;
  options.slots[0].slot_data = SlotData({{"shuffle_doors", 1}, {"shuffle_colors", 1}});
  ap_test::APTestServer server(options);
  static TimingFrame frame;
  GetAPState().SetListener(&frame);
  APConnect(server.address(), "Player", "");
  // The slot's first packets (checked locations, Retrieved) have all been handled.
  if (!WaitUntil([&] { return !server.ReceivedCommands("SetNotify").empty(); }, 10s)) {
    state.SkipWithError("the test server did not accept the slot");
    return;
  }
  std::this_thread::sleep_for(300ms);

  std::vector<double> samples;
  for (auto _ : state) {
    const int before = frame.Redraws();
    const Clock::time_point start = Clock::now();
    server.SendItems(items);
    if (auto redraw = frame.WaitForRedrawAfter(before)) {
      std::chrono::duration<double> elapsed = *redraw - start;
      state.SetIterationTime(elapsed.count());
      samples.push_back(elapsed.count());
    } else {
      state.SkipWithError("no redraw within a second");
      break;
    }
  }
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["max_ms"] = samples.back() * 1e3;
  }
  GetAPState().SetListener(nullptr);
}

}  // namespace

BENCHMARK(BM_ReceivedItemsToRedraw)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
