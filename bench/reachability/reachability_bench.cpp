// RecalculateReachability on the real world files of both formats, one benchmark per slot state:
// the work the tracker does on every server message while it holds the client lock.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/reachability/reachability_test.h"

namespace {

using nlohmann::json;

enum class Inventory { kNone, kFew, kHalf, kEvery };

std::vector<int64_t> ItemsFor(Inventory inventory) {
  std::vector<int64_t> every = EveryItemOfTheWorld();
  std::vector<int64_t> items;
  size_t step = inventory == Inventory::kFew ? 10 : inventory == Inventory::kHalf ? 2 : 1;
  if (inventory == Inventory::kNone) return items;
  for (size_t i = 0; i < every.size(); i += step) items.push_back(every[i]);
  return items;
}

// A sunwarp shuffle as a server sends it: the entrances of the 1- to 6-dot pairs, then their exits.
const json kSunwarpPermutation = {3, 7, 0, 10, 5, 2, 9, 1, 11, 4, 6, 8};

void RecalculateOn(benchmark::State& state, const std::string& world_dir, const json& options,
                   Inventory inventory) {
  if (!std::filesystem::exists(world_dir + "/LL1.yaml")) {
    state.SkipWithError("the real game data is not beside this checkout");
    return;
  }
  SetGameDataDirectory(world_dir);
  SetSlotState(options, ItemsFor(inventory));
  for (auto _ : state) RecalculateReachability();

  int reachable = 0;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      reachable += IsLocationReachable(location.location_id) ? 1 : 0;
    }
  }
  state.counters["reachable"] = reachable;
}

void BM_RecalculateReachability(benchmark::State& state, json options, Inventory inventory) {
  RecalculateOn(state, VANTREL_REAL_WORLD_DIR, options, inventory);
}

// Today's world file and options: panels mode, group_doors.
void BM_RecalculateReachability2025(benchmark::State& state, json options, Inventory inventory) {
  RecalculateOn(state, VANTREL_REAL_WORLD_2025_DIR, options, inventory);
}

void BM_HasItem(benchmark::State& state) {
  SetSlotState({}, {444400, 444401, 444402});
  int item = 444400;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HasItem(item, 1));
    item = item == 444410 ? 444400 : item + 1;
  }
}

void BM_IsLocationReachable(benchmark::State& state) {
  SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
  SetSlotState({}, {});
  RecalculateReachability();
  std::vector<int> ids;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) ids.push_back(location.location_id);
  }
  if (ids.empty()) {
    state.SkipWithError("no locations");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IsLocationReachable(ids[next]));
    next = next + 1 == ids.size() ? 0 : next + 1;
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_RecalculateReachability, a_defaults_no_items, json::object(),
                  Inventory::kNone);
BENCHMARK_CAPTURE(BM_RecalculateReachability, b_defaults_every_item, json::object(),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability, c_complex_doors_every_item,
                  json{{"shuffle_doors", 2}}, Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability, d_pilgrimage_sunwarp_shuffle_access_3_every_item,
                  json({{"enable_pilgrimage", 1},
                        {"sunwarp_access", 3},
                        {"shuffle_sunwarps", 1},
                        {"sunwarp_permutation", kSunwarpPermutation}}),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability, e_simple_doors_colors_half_items,
                  json({{"shuffle_doors", 1}, {"shuffle_colors", 1}}), Inventory::kHalf);
BENCHMARK_CAPTURE(BM_RecalculateReachability, f_defaults_few_items, json::object(),
                  Inventory::kFew);
BENCHMARK_CAPTURE(BM_RecalculateReachability, g_complex_doors_half_items,
                  json{{"shuffle_doors", 2}}, Inventory::kHalf);
BENCHMARK_CAPTURE(BM_RecalculateReachability, h_pilgrimage_access_2_every_item,
                  json({{"enable_pilgrimage", 1},
                        {"sunwarp_access", 2},
                        {"pilgrimage_allows_roof_access", 1},
                        {"pilgrimage_allows_paintings", 1}}),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability2025, a_defaults_every_item, json::object(),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability2025, b_panels_grouped_every_item,
                  json({{"shuffle_doors", 1}, {"group_doors", 1}}), Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability2025, c_panels_every_item,
                  json({{"shuffle_doors", 1}, {"group_doors", 0}}), Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability2025, d_panels_grouped_colors_half_items,
                  json({{"shuffle_doors", 1}, {"group_doors", 1}, {"shuffle_colors", 1}}),
                  Inventory::kHalf);
BENCHMARK_CAPTURE(BM_RecalculateReachability2025, e_doors_grouped_every_item,
                  json({{"shuffle_doors", 2}, {"group_doors", 1}}), Inventory::kEvery);
BENCHMARK_CAPTURE(BM_RecalculateReachability2025, f_panels_grouped_pilgrimage_every_item,
                  json({{"shuffle_doors", 1},
                        {"group_doors", 1},
                        {"enable_pilgrimage", 1},
                        {"sunwarp_access", 2},
                        {"pilgrimage_allows_roof_access", 1},
                        {"pilgrimage_allows_paintings", 1}}),
                  Inventory::kEvery);
BENCHMARK(BM_HasItem);
BENCHMARK(BM_IsLocationReachable);

BENCHMARK_MAIN();
