// ComputeReachability on the real world files of both formats, one benchmark per slot state: the
// work the tracker's model does for a change of the slot's items or options. And the one-item
// trials behind a location's explanation and the Next items page, worked out afresh for each
// iteration as for every new computation; and the way to a location, read back from the last
// computation.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "reachability/route.h"
#include "slot_state/slot_state.h"
#include "tests/reachability/reachability_test.h"

namespace {

using nlohmann::json;

// Times reachability work on the game data on disk, under slot states that differ in options and
// in the share of items held. The registrations at the end pass options and an Inventory to thin
// BM_ functions, which choose a world directory and hand over to a shared function. The data
// directory and the slot state are global and outlast a benchmark, so each benchmark puts in its
// own slot state before it measures. Where world files are needed, the directory comes first,
// because the item list is drawn from that world. Setup, and the search for a costly location,
// stay outside the timed loops.
enum class Inventory { kNone, kFew, kHalf, kEvery };

// Takes evenly spaced items from the world's list, so the same world and Inventory give the same
// items. The callers set the game data directory before they call this.
std::vector<int64_t> ItemsFor(Inventory inventory) {
  std::vector<int64_t> every = EveryItemOfTheWorld();
  std::vector<int64_t> items;
  // With 25 items, a step of 10 takes indexes 0, 10 and 20, so 3 items, and a step of 2 takes 13.
  // kNone also falls to step 1 here, which is why it has to return before the loop.
  size_t step = inventory == Inventory::kFew ? 10 : inventory == Inventory::kHalf ? 2 : 1;
  if (inventory == Inventory::kNone) return items;
  for (size_t i = 0; i < every.size(); i += step) items.push_back(every[i]);
  return items;
}

// A sunwarp shuffle as a server sends it: the entrances of the 1- to 6-dot pairs, then their exits.
const json kSunwarpPermutation = {3, 7, 0, 10, 5, 2, 9, 1, 11, 4, 6, 8};

// The computation gets the same world and snapshot in each iteration, so the spread of times comes
// from the run and not from the input.
void RecalculateOn(benchmark::State& state, const std::string& world_dir, const json& options,
                   Inventory inventory) {
  // One file stands for the whole directory. SkipWithError only marks the run as failed and does
  // not leave the function, so the return has to follow it.
  if (!std::filesystem::exists(world_dir + "/LL1.yaml")) {
    state.SkipWithError("the real game data is not beside this checkout");
    return;
  }
  // The directory has to be set before ItemsFor runs in the next statement, or the items would
  // come from the world of an earlier benchmark.
  SetGameDataDirectory(world_dir);
  SetSlotState(options, ItemsFor(inventory));
  // Holding the shared pointer keeps the snapshot alive for the whole loop, which dereferences it
  // in each iteration.
  const std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
  const WorldData& world = GetWorldData();
  // Nothing reads the result here; without DoNotOptimize the compiler would be free to drop work
  // whose outcome is unused.
  for (auto _ : state) benchmark::DoNotOptimize(ComputeReachability(world, *slot));

  // The loop throws its results away, so one more computation, untimed, supplies the count.
  const ReachabilityResult result = ComputeReachability(world, *slot);
  int reachable = 0;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      reachable += result.IsLocationReachable(location.location_id) ? 1 : 0;
    }
  }
  // Shown beside the time, so that the time can be read against how much of the world this slot
  // state opens.
  state.counters["reachable"] = reachable;
}

// BENCHMARK_CAPTURE evaluates the options and the inventory anew for each call, and the library
// may call the function several times while it settles on an iteration count. The setup is then
// repeated with each call.
void BM_ComputeReachability(benchmark::State& state, json options, Inventory inventory) {
  RecalculateOn(state, VANTREL_REAL_WORLD_DIR, options, inventory);
}

// Today's world file and options: panels mode, group_doors.
void BM_ComputeReachability2025(benchmark::State& state, json options, Inventory inventory) {
  RecalculateOn(state, VANTREL_REAL_WORLD_2025_DIR, options, inventory);
}

// On false the run is already marked as skipped and the caller must return before its loop. The
// data directory is changed only on success.
bool UseRealWorld(benchmark::State& state, const std::string& world_dir) {
  if (!std::filesystem::exists(world_dir + "/LL1.yaml")) {
    state.SkipWithError("the real game data is not beside this checkout");
    return false;
  }
  SetGameDataDirectory(world_dir);
  return true;
}

// Of every tenth location out of reach, the one whose explanation takes longest to work out:
// one that no single item opens, and that lies furthest from what is reached.
int HardestLocation(const ReachabilityResult& result) {
  int hardest = -1;
  // Below any elapsed time, so the first location tried is taken even if the clock measures zero.
  // The -1 in hardest is returned only when no location is out of reach.
  double longest = -1;
  int seen = 0;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      // The order of the two tests matters: seen grows only for locations out of reach. Of 25 such
      // locations, those counted 0, 10 and 20 are tried, wherever they lie among the reachable
      // ones.
      if (result.IsLocationReachable(location.location_id) || seen++ % 10 != 0) continue;
      // A new object for each candidate, so that its time holds its own trials and owes nothing to
      // the candidate before it.
      ItemTrials trials(result.inputs());
      auto start = std::chrono::steady_clock::now();
      trials.Explain(location.location_id);
      std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      // Each candidate is timed once, and a tie keeps the earlier one, so two runs may settle on
      // different locations of similar cost.
      if (elapsed.count() > longest) {
        longest = elapsed.count();
        hardest = location.location_id;
      }
    }
  }
  return hardest;
}

// One explanation, the trials included, as the first tooltip after a refresh asks for it.
void ExplainOn(benchmark::State& state, const std::string& world_dir, const json& options,
               Inventory inventory) {
  if (!UseRealWorld(state, world_dir)) return;
  SetSlotState(options, ItemsFor(inventory));
  const ReachabilityResult result = ComputeNow();
  // Chosen by timing, before the loop, so the search adds nothing to the reported figure.
  const int location_id = HardestLocation(result);
  size_t trials = 0;
  for (auto _ : state) {
    // Built inside the loop on purpose: made once outside, it could carry trials from one
    // iteration to the next.
    ItemTrials computed(result.inputs());
    benchmark::DoNotOptimize(computed.Explain(location_id));
    // Read here because computed is gone at the end of the iteration; the counter reports the last
    // iteration's value.
    trials = computed.trials().size();
  }
  state.counters["trials"] = static_cast<double>(trials);
}

void BM_ExplainLocation(benchmark::State& state, json options, Inventory inventory) {
  ExplainOn(state, VANTREL_REAL_WORLD_DIR, options, inventory);
}
void BM_ExplainLocation2025(benchmark::State& state, json options, Inventory inventory) {
  ExplainOn(state, VANTREL_REAL_WORLD_2025_DIR, options, inventory);
}

// The Next items page's list, the trials included, over the unchecked locations of the slot.
void NextItemsOn(benchmark::State& state, const std::string& world_dir, const json& options,
                 Inventory inventory) {
  if (!UseRealWorld(state, world_dir)) return;
  SetSlotState(options, ItemsFor(inventory));
  const ReachabilityResult result = ComputeNow();
  // Taken once and kept for the loop, since the filter below refers to it for each location it is
  // asked about.
  const std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
  size_t listed = 0;
  for (auto _ : state) {
    ItemTrials computed(result.inputs());
    // The filter answers true for a location that still counts, which is one not yet checked.
    std::vector<NextItem> items =
        computed.NextItems([&](int location_id) { return !slot->IsLocationChecked(location_id); });
    listed = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["listed"] = static_cast<double>(listed);
}

void BM_NextItems(benchmark::State& state, json options, Inventory inventory) {
  NextItemsOn(state, VANTREL_REAL_WORLD_DIR, options, inventory);
}
void BM_NextItems2025(benchmark::State& state, json options, Inventory inventory) {
  NextItemsOn(state, VANTREL_REAL_WORLD_2025_DIR, options, inventory);
}

// The way to a location read back from the last computation, as the map draws it and
// vantrel-reach prints it, for the location whose route takes longest: in reach, the one furthest
// from the start; out of reach, one whose room lies beyond the most rooms not reached.
void BM_Route2025(benchmark::State& state, json options, Inventory inventory) {
  if (!UseRealWorld(state, VANTREL_REAL_WORLD_2025_DIR)) return;
  SetSlotState(options, ItemsFor(inventory));
  const ReachabilityResult result = ComputeNow();
  int slowest = -1;
  double longest = -1;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      // Times the same pair of calls as the measured loop, FindRoute and RouteLines, so the choice
      // fits what is reported. Locations in reach and out of reach both compete.
      auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(
          RouteLines(GetWorldData(), FindRoute(result, location.location_id), ""));
      std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      if (elapsed.count() > longest) {
        longest = elapsed.count();
        slowest = location.location_id;
      }
    }
  }
  size_t steps = 0;
  for (auto _ : state) {
    const Route route = FindRoute(result, slowest);
    benchmark::DoNotOptimize(RouteLines(GetWorldData(), route, ""));
    steps = route.steps.size();
  }
  state.counters["steps"] = static_cast<double>(steps);
}

// Asks for eleven ids in turn, 444400 to 444410, of which the slot was given the first three, so
// hits and misses are mixed 3 to 8.
void BM_HasItem(benchmark::State& state) {
  SetSlotState({}, {444400, 444401, 444402});
  const std::shared_ptr<const SlotSnapshot> slot = GetSlotState().Snapshot();
  int item = 444400;
  for (auto _ : state) {
    benchmark::DoNotOptimize(slot->HasItem(item, 1));
    // After 444410 the round starts again at 444400.
    item = item == 444410 ? 444400 : item + 1;
  }
}

// Measures the lookup in a finished result. The ids are gathered first, so that walking the areas
// is not timed, and the loop goes round all of them instead of repeating one.
void BM_IsLocationReachable(benchmark::State& state) {
  SetGameDataDirectory(VANTREL_REAL_WORLD_DIR);
  SetSlotState({}, {});
  const ReachabilityResult result = ComputeNow();
  std::vector<int> ids;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) ids.push_back(location.location_id);
  }
  // The loop reads ids[next] from index 0, which an empty list does not have.
  if (ids.empty()) {
    state.SkipWithError("no locations");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(result.IsLocationReachable(ids[next]));
    // Wraps by comparison: with 3 ids the indexes run 0, 1, 2, 0.
    next = next + 1 == ids.size() ? 0 : next + 1;
  }
}

}  // namespace

// The second argument becomes part of the benchmark's name, as in
// BM_ComputeReachability/a_defaults_no_items, and what follows it goes to the function after the
// state.
BENCHMARK_CAPTURE(BM_ComputeReachability, a_defaults_no_items, json::object(), Inventory::kNone);
BENCHMARK_CAPTURE(BM_ComputeReachability, b_defaults_every_item, json::object(), Inventory::kEvery);
BENCHMARK_CAPTURE(BM_ComputeReachability, c_complex_doors_every_item, json{{"shuffle_doors", 2}},
                  Inventory::kEvery);
// In this permutation the 1-dot pair has entrance 3 and exit 9, and the 6-dot pair entrance 2 and
// exit 8; each number from 0 to 11 occurs once.
BENCHMARK_CAPTURE(BM_ComputeReachability, d_pilgrimage_sunwarp_shuffle_access_3_every_item,
                  json({{"enable_pilgrimage", 1},
                        {"sunwarp_access", 3},
                        {"shuffle_sunwarps", 1},
                        {"sunwarp_permutation", kSunwarpPermutation}}),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_ComputeReachability, e_simple_doors_colors_half_items,
                  json({{"shuffle_doors", 1}, {"shuffle_colors", 1}}), Inventory::kHalf);
BENCHMARK_CAPTURE(BM_ComputeReachability, f_defaults_few_items, json::object(), Inventory::kFew);
// The options of case c with half of the items, so the two differ by the inventory alone.
BENCHMARK_CAPTURE(BM_ComputeReachability, g_complex_doors_half_items, json{{"shuffle_doors", 2}},
                  Inventory::kHalf);
BENCHMARK_CAPTURE(BM_ComputeReachability, h_pilgrimage_access_2_every_item,
                  json({{"enable_pilgrimage", 1},
                        {"sunwarp_access", 2},
                        {"pilgrimage_allows_roof_access", 1},
                        {"pilgrimage_allows_paintings", 1}}),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_ComputeReachability2025, a_defaults_every_item, json::object(),
                  Inventory::kEvery);
BENCHMARK_CAPTURE(BM_ComputeReachability2025, b_panels_grouped_every_item,
                  json({{"shuffle_doors", 1}, {"group_doors", 1}}), Inventory::kEvery);
// Differs from case b only in group_doors, which makes the pair a measure of grouping.
BENCHMARK_CAPTURE(BM_ComputeReachability2025, c_panels_every_item,
                  json({{"shuffle_doors", 1}, {"group_doors", 0}}), Inventory::kEvery);
BENCHMARK_CAPTURE(BM_ComputeReachability2025, d_panels_grouped_colors_half_items,
                  json({{"shuffle_doors", 1}, {"group_doors", 1}, {"shuffle_colors", 1}}),
                  Inventory::kHalf);
BENCHMARK_CAPTURE(BM_ComputeReachability2025, e_doors_grouped_every_item,
                  json({{"shuffle_doors", 2}, {"group_doors", 1}}), Inventory::kEvery);
// Case b with the pilgrimage options added.
BENCHMARK_CAPTURE(BM_ComputeReachability2025, f_panels_grouped_pilgrimage_every_item,
                  json({{"shuffle_doors", 1},
                        {"group_doors", 1},
                        {"enable_pilgrimage", 1},
                        {"sunwarp_access", 2},
                        {"pilgrimage_allows_roof_access", 1},
                        {"pilgrimage_allows_paintings", 1}}),
                  Inventory::kEvery);

// The slot states with the most one-item trials: many doors of their own, and colors, with few
// or half of the items; and pilgrimage, whose every computation walks the pilgrimage.
const json kDoorsColors = {{"shuffle_doors", 2}, {"shuffle_colors", 1}};
// kDoorsColors with pilgrimage options added, so cases b and c below, both with half of the items,
// show what those options cost.
const json kPilgrimageDoors = {{"shuffle_doors", 2},
                               {"shuffle_colors", 1},
                               {"enable_pilgrimage", 1},
                               {"sunwarp_access", 3},
                               {"pilgrimage_allows_roof_access", 1},
                               {"pilgrimage_allows_paintings", 1}};
const json kPanels2025 = {{"shuffle_doors", 1}, {"group_doors", 0}, {"shuffle_colors", 1}};
// kPanels2025 with the pilgrimage options added.
const json kPanelsPilgrimage2025 = {{"shuffle_doors", 1},
                                    {"group_doors", 0},
                                    {"shuffle_colors", 1},
                                    {"enable_pilgrimage", 1},
                                    {"sunwarp_access", 3},
                                    {"pilgrimage_allows_roof_access", 1},
                                    {"pilgrimage_allows_paintings", 1}};
// Shown in microseconds, as a route is read from a finished result; the trial benchmarks below use
// milliseconds.
BENCHMARK_CAPTURE(BM_Route2025, a_defaults_no_items, json::object(), Inventory::kNone)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Route2025, b_doors_few_items, json({{"shuffle_doors", 2}}), Inventory::kFew)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Route2025, c_panels_pilgrimage_half_items, kPanelsPilgrimage2025,
                  Inventory::kHalf)
    ->Unit(benchmark::kMicrosecond);

// The explained location is picked among those out of reach, so these cases hold few or half of
// the items and not every one.
BENCHMARK_CAPTURE(BM_ExplainLocation, a_doors_colors_few_items, kDoorsColors, Inventory::kFew)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExplainLocation, b_doors_colors_half_items, kDoorsColors, Inventory::kHalf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExplainLocation, c_pilgrimage_doors_half_items, kPilgrimageDoors,
                  Inventory::kHalf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExplainLocation2025, a_panels_colors_few_items, kPanels2025, Inventory::kFew)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExplainLocation2025, b_panels_pilgrimage_half_items, kPanelsPilgrimage2025,
                  Inventory::kHalf)
    ->Unit(benchmark::kMillisecond);
// The same options and inventories as the explanation cases, so the two sets of times can be
// compared case by case.
BENCHMARK_CAPTURE(BM_NextItems, a_doors_colors_few_items, kDoorsColors, Inventory::kFew)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextItems, b_doors_colors_half_items, kDoorsColors, Inventory::kHalf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextItems, c_pilgrimage_doors_half_items, kPilgrimageDoors, Inventory::kHalf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextItems2025, a_panels_colors_few_items, kPanels2025, Inventory::kFew)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextItems2025, b_panels_pilgrimage_half_items, kPanelsPilgrimage2025,
                  Inventory::kHalf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HasItem);
BENCHMARK(BM_IsLocationReachable);

// Supplies main, which reads the library's command-line flags and runs the benchmarks registered
// above.
BENCHMARK_MAIN();
