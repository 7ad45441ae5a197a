// Loading the real world and identifier files of both formats (the 2024 ones and today's) with a
// map-area file of one marker per room, beside the bare parse of the same three files, so the
// loader's own share can be read off.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_data/world.h"
#include "game_data/world_loader.h"

namespace {

// The real files of one format linked into a temporary directory with a generated areas.yaml;
// removed at exit.
class RealDataDirectory {
 public:
  explicit RealDataDirectory(const std::string& source) {
    if (!std::filesystem::exists(source + "/LL1.yaml")) return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::filesystem::create_symlink(source + "/LL1.yaml", path_ + "/LL1.yaml");
    std::filesystem::create_symlink(source + "/ids.yaml", path_ + "/ids.yaml");
    YAML::Emitter areas;
    areas << YAML::BeginMap;
    int position = 0;
    for (const auto& room : YAML::LoadFile(source + "/LL1.yaml")) {
      areas << YAML::Key << room.first.as<std::string>() << YAML::Value << YAML::BeginMap
            << YAML::Key << "map" << YAML::Value << YAML::Flow << YAML::BeginSeq
            << (position % 16) * 100 << (position / 16) * 100 << YAML::EndSeq << YAML::EndMap;
      ++position;
    }
    areas << YAML::EndMap;
    std::ofstream(path_ + "/areas.yaml") << areas.c_str();
  }
  ~RealDataDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class Format { k2024, k2025 };

const std::string* RealData(benchmark::State& state, Format format) {
  static const RealDataDirectory format_2024(VANTREL_REAL_GAMEDATA_DIR);
  static const RealDataDirectory format_2025(VANTREL_REAL_GAMEDATA_2025_DIR);
  const RealDataDirectory& directory = format == Format::k2024 ? format_2024 : format_2025;
  if (directory.path().empty()) {
    state.SkipWithError("no real game data of this format beside the checkout");
    return nullptr;
  }
  return &directory.path();
}

void BM_BareParse(benchmark::State& state, Format format) {
  const std::string* directory = RealData(state, format);
  if (directory == nullptr) return;
  const GameDataFiles files = GameDataFilesIn(*directory);
  for (auto _ : state) {
    YAML::Node world = YAML::LoadFile(files.world);
    YAML::Node areas = YAML::LoadFile(files.areas);
    YAML::Node ids = YAML::LoadFile(files.ids);
    benchmark::DoNotOptimize(world);
    benchmark::DoNotOptimize(areas);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK_CAPTURE(BM_BareParse, 2024, Format::k2024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareParse, 2025, Format::k2025)->Unit(benchmark::kMillisecond);

void BM_LoadWorld(benchmark::State& state, Format format) {
  const std::string* directory = RealData(state, format);
  if (directory == nullptr) return;
  for (auto _ : state) {
    WorldData world = LoadWorldData(*directory);
    benchmark::DoNotOptimize(world);
  }
}
BENCHMARK_CAPTURE(BM_LoadWorld, 2024, Format::k2024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadWorld, 2025, Format::k2025)->Unit(benchmark::kMillisecond);

// Both, alternating within each iteration, so that a machine whose load drifts slows both alike:
// the counters give each one's mean and the loader's own work as a share of the bare parse.
void BM_LoaderShareOfParse(benchmark::State& state, Format format) {
  const std::string* directory = RealData(state, format);
  if (directory == nullptr) return;
  const GameDataFiles files = GameDataFilesIn(*directory);
  using Clock = std::chrono::steady_clock;
  Clock::duration parse{}, load{};
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      YAML::Node world = YAML::LoadFile(files.world);
      YAML::Node areas = YAML::LoadFile(files.areas);
      YAML::Node ids = YAML::LoadFile(files.ids);
      benchmark::DoNotOptimize(world);
    }
    const auto parsed = Clock::now();
    {
      WorldData world = LoadWorldData(*directory);
      benchmark::DoNotOptimize(world);
    }
    parse += parsed - start;
    load += Clock::now() - parsed;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double parse_ms = std::chrono::duration<double, std::milli>(parse).count() / iterations;
  const double load_ms = std::chrono::duration<double, std::milli>(load).count() / iterations;
  state.counters["parse_ms"] = parse_ms;
  state.counters["load_ms"] = load_ms;
  state.counters["loader_share_pct"] = 100.0 * (load_ms - parse_ms) / parse_ms;
}
BENCHMARK_CAPTURE(BM_LoaderShareOfParse, 2024, Format::k2024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoaderShareOfParse, 2025, Format::k2025)->Unit(benchmark::kMillisecond);

// The lookups that reachability calls thousands of times per run, on the loaded shared world.
void BM_LookupById(benchmark::State& state) {
  const std::string* directory = RealData(state, Format::k2024);
  if (directory == nullptr) return;
  SetGameDataDirectory(*directory);
  const int doors = static_cast<int>(GetWorldData().doors.size());
  int id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WorldDoor(id).room);
    id = id + 1 == doors ? 0 : id + 1;
  }
  SetGameDataDirectory("");
}
BENCHMARK(BM_LookupById);

}  // namespace

BENCHMARK_MAIN();
