// The map of the shipped world (assets/): the graph made from the world, and laying it out, which
// is what the build's vantrel-map run costs beyond reading the files.

#include <benchmark/benchmark.h>

#include "game_data/world_loader.h"
#include "tools/vantrel-map/map_graph.h"
#include "tools/vantrel-map/map_layout.h"

namespace {

const WorldData& ShippedWorld() {
  static const WorldData world = LoadWorldDataWithoutAreas(VANTREL_SHIPPED_ASSETS);
  return world;
}

void BM_MapGraph(benchmark::State& state) {
  const WorldData& world = ShippedWorld();
  for (auto _ : state) benchmark::DoNotOptimize(BuildMapGraph(world));
}

void BM_LayOut(benchmark::State& state) {
  const MapGraph graph = BuildMapGraph(ShippedWorld());
  MapLayout layout;
  for (auto _ : state) {
    layout = LayOutMap(graph);
    benchmark::DoNotOptimize(layout.map.nodes.data());
  }
  state.counters["nodes"] = static_cast<double>(layout.map.nodes.size());
  state.counters["width"] = layout.map.width;
  state.counters["height"] = layout.map.height;
  state.counters["file_bytes"] = static_cast<double>(MapFileText(layout.map).size());
}

}  // namespace

BENCHMARK(BM_MapGraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayOut)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
