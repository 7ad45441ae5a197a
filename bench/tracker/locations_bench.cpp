// The Locations page on the real world file and the shipped map, with a slot that holds every
// other item of the world (doors and colours shuffled, every panel a location): the rows the page
// shows after a refresh (the locations in reach, in the map's reading order and by most in
// reach), and the search of every location of the slot for what a player types. Each is the work
// that the page does on the user-interface thread before the list shows the rows; the list itself
// is virtual and draws only the rows in view.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "map_file/map_file.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/reachability/reachability_test.h"
#include "tracker/locations_page.h"
#include "tracker/tracker_view.h"

namespace {

struct RealPage {
  std::shared_ptr<const TrackerView> view;
  std::unique_ptr<LocationsPageBuilder> pages;
};

// Made once: the world, a view of the slot and the page builder with the map's reading order.
const RealPage* Real(benchmark::State& state) {
  static std::optional<RealPage> real;
  if (!std::filesystem::exists(VANTREL_REAL_WORLD_DIR "/LL1.yaml")) {
    state.SkipWithError("the real game data is not beside this checkout");
    return nullptr;
  }
  if (!real) {
    SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
    const WorldData& world = GetWorldData();
    const std::vector<int64_t> every = EveryItemOfTheWorld();
    std::vector<int64_t> held;
    for (size_t i = 0; i < every.size(); i += 2) held.push_back(every[i]);
    // Insanity: every panel of the world is a location, the most rows a page can have.
    SetSlotState({{"shuffle_doors", 1}, {"shuffle_colors", 1}, {"location_checks", 2}}, held);
    std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
    auto reach = std::make_shared<const ReachabilityResult>(ComputeReachability(world, *slot));
    TrackerViewBuilder views(world);
    std::string reason;
    std::optional<MapFile> map = ReadMapFile(VANTREL_WORLD_MAP, &reason);
    if (!map) {
      state.SkipWithError(("the shipped map cannot be read: " + reason).c_str());
      return nullptr;
    }
    real.emplace(
        RealPage{std::make_shared<const TrackerView>(views.Build(slot, reach, {}, 1)),
                 std::make_unique<LocationsPageBuilder>(world, MapReadingOrder(world, &*map))});
  }
  return &*real;
}

void BM_LocationsPageAfterARefresh(benchmark::State& state) {
  const RealPage* real = Real(state);
  if (real == nullptr) return;
  const AreaOrder order = state.range(0) == 0 ? AreaOrder::kMap : AreaOrder::kMostInReach;
  size_t rows = 0;
  for (auto _ : state) {
    LocationsPage page = real->pages->Build(*real->view, "", order);
    rows = page.rows.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LocationsPageAfterARefresh)
    ->ArgName("most_in_reach")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// What is typed: a letter that nearly every name has (the most rows), a word, two words, and
// nothing that matches.
const char* const kTyped[] = {"e", "sword", "hub room", "zzzz"};

void BM_SearchEveryLocationForWhatIsTyped(benchmark::State& state) {
  const RealPage* real = Real(state);
  if (real == nullptr) return;
  const char* typed = kTyped[state.range(0)];
  state.SetLabel(typed);
  size_t found = 0;
  for (auto _ : state) {
    LocationsPage page = real->pages->Build(*real->view, typed, AreaOrder::kMap);
    found = static_cast<size_t>(page.locations);
    benchmark::DoNotOptimize(page);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchEveryLocationForWhatIsTyped)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
