// The fixture world's map as the layout makes it: readable, its groups kept together in their
// boxes, passages by their kind with the long ones as stubs, the same bytes every time, a map
// file and a map-area file that the tracker reads back; and vantrel-map run as a process.

#include "tools/vantrel-map/map_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_data/world_loader.h"
#include "tests/map_layout/map_checks.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tools/vantrel-map/map_graph.h"

namespace fs = std::filesystem;

namespace {

class FixtureMap : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    graph_ = BuildMapGraph(FixtureWorld());
    layout_ = LayOutMap(graph_);
  }

  static const MapNodeRecord& Node(const std::string& name) {
    for (const MapNodeRecord& node : layout_.map.nodes) {
      if (node.name == name) return node;
    }
    throw std::out_of_range(name);
  }

  static inline MapGraph graph_;
  static inline MapLayout layout_;
};

}  // namespace

TEST_F(FixtureMap, IsReadableAndKeepsEveryNodeOfTheGraph) {
  const MapFile& map = layout_.map;
  ExpectReadable(map);
  ASSERT_EQ(map.nodes.size(), graph_.nodes.size());
  ASSERT_EQ(map.groups.size(), graph_.groups.size());
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    EXPECT_EQ(map.nodes[i].name, graph_.nodes[i].name);
    EXPECT_EQ(map.nodes[i].waypoint, graph_.nodes[i].waypoint);
    EXPECT_EQ(map.nodes[i].group, graph_.nodes[i].group);
    EXPECT_EQ(map.nodes[i].side, graph_.nodes[i].waypoint ? 24 : kMapTileSize);
  }
  EXPECT_EQ(map.groups.back().title, "Reached from Roof");
  // A long name on two lines, broken before its part in parentheses.
  EXPECT_EQ(Node("The Colorful (Red)").lines, (std::vector<std::string>{"The Colorful", "(Red)"}));
  // As wide as the window's map, within a quarter.
  const double aspect = static_cast<double>(map.width) / map.height;
  EXPECT_GT(aspect, kMapAspect * 0.75);
  EXPECT_LT(aspect, kMapAspect * 1.25);
}

TEST_F(FixtureMap, PassagesRunBetweenTheMarkersByTheirKind) {
  const MapFile& map = layout_.map;
  ASSERT_EQ(map.passages.size(), graph_.passages.size());
  bool sunwarp = false;
  for (size_t i = 0; i < map.passages.size(); ++i) {
    const MapPassageRecord& passage = map.passages[i];
    EXPECT_EQ(passage.from, graph_.passages[i].from);
    EXPECT_EQ(passage.to, graph_.passages[i].to);
    EXPECT_EQ(passage.kind, graph_.passages[i].kind);
    EXPECT_EQ(passage.path.front(), map.nodes[passage.from].centre);
    EXPECT_EQ(passage.path.back(), map.nodes[passage.to].centre);
    const double length = std::hypot(passage.path.front().x - passage.path.back().x,
                                     passage.path.front().y - passage.path.back().y);
    EXPECT_EQ(passage.stub, length > 1400) << length;
    sunwarp |= passage.kind == PassageKind::kSunwarp &&
               map.nodes[passage.from].name == "Hub Room" &&
               map.nodes[passage.to].name == "Sun Room";
  }
  EXPECT_TRUE(sunwarp);
}

TEST_F(FixtureMap, TheSameWorldGivesTheSameBytes) {
  const MapLayout again = LayOutMap(BuildMapGraph(LoadWorldDataWithoutAreas(FixtureDirectory())));
  EXPECT_EQ(MapFileText(again.map), MapFileText(layout_.map));
  EXPECT_EQ(AreasFileText(again), AreasFileText(layout_));
}

TEST_F(FixtureMap, TheTrackerReadsBothFilesBackWithEveryAreaOnTheMap) {
  std::string error;
  const std::optional<MapFile> read = ParseMapFile(MapFileText(layout_.map), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_TRUE(*read == layout_.map);

  const fs::path directory = ScratchDirectory("read_back");
  fs::copy(FixtureDirectory(), directory, fs::copy_options::recursive);
  WriteWholeFile(directory / "areas.yaml", AreasFileText(layout_));
  const WorldData world = LoadWorldData(directory.string());
  EXPECT_TRUE(world.missing_area_names.empty()) << *world.missing_area_names.begin();
  for (const MapNodeRecord& node : layout_.map.nodes) {
    if (node.waypoint) continue;
    const Area& area = world.areas.at(world.area_ids_by_name.at(node.name));
    EXPECT_EQ(std::make_pair(area.map_x, area.map_y), std::make_pair(node.centre.x, node.centre.y))
        << node.name;
  }
  // Knight Gate's door location is shown in Hub Room's area.
  EXPECT_FALSE(world.area_ids_by_name.count("Knight Gate"));
  const Area& hub = world.areas.at(world.area_ids_by_name.at("Hub Room"));
  EXPECT_EQ(hub.locations.size(), 2u);
}

TEST(MapTool, WritesTheMapAndItsAreasFileAndSaysWhatIsWrong) {
  const fs::path out = ScratchDirectory("tool") / "made" / "here";
  ProcessResult made =
      RunProcess({VANTREL_MAP_TOOL, FixtureDirectory(), out.string()}, std::chrono::seconds(60));
  EXPECT_EQ(made.exit_code, 0) << made.output;
  EXPECT_NE(made.output.find("33 areas on a map of"), std::string::npos) << made.output;
  EXPECT_FALSE(fs::exists(out / "lingo_map.png"));
  EXPECT_TRUE(ParseMapFile(ReadWholeFile(out / "lingo_map.json"), nullptr));
  EXPECT_NE(ReadWholeFile(out / "areas.yaml").find("Hub Room:\n  map: ["), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "areas.yaml.partial"));

  const fs::path broken = ScratchDirectory("broken");
  WriteWholeFile(broken / "LL1.yaml", "Starting Room: [");
  WriteWholeFile(broken / "ids.yaml", "{}\n");
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "Usage: vantrel-map ASSETS_DIR [OUT_DIR]"},
      {{FixtureDirectory(), out.string(), out.string()},
       2,
       "Usage: vantrel-map ASSETS_DIR [OUT_DIR]"},
      {{(broken / "missing").string(), out.string()}, 1, "is not a directory"},
      {{broken.string(), out.string()}, 1, "cannot load the world from"},
      {{FixtureDirectory(), (broken / "LL1.yaml").string()}, 1, "cannot make the directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{VANTREL_MAP_TOOL};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProcessResult result = RunProcess(argv, std::chrono::seconds(60));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
}

namespace {

// A world of rooms named by their number between `before` and `after`, each with one check. With
// `all_joined` every room is entered from every other, else each from the one before it.
std::string GeneratedWorld(const std::string& before, const std::string& after, int rooms,
                           bool all_joined) {
  auto name = [&](int room) { return before + std::to_string(room) + after; };
  std::string world;
  for (int room = 1; room <= rooms; ++room) {
    world += "\"" + name(room) + "\":\n  panels: {P: {check: true}}\n";
    if (room > 1 || all_joined) world += "  entrances:\n";
    for (int from = 1; from <= rooms; ++from) {
      if (from == room || (!all_joined && from != room - 1)) continue;
      world += "    \"" + name(from) + "\": true\n";
    }
  }
  return world;
}

}  // namespace

TEST(MapTool, RefusesAWorldTooLargeForAMapAndLaysOutADenseOne) {
  struct Case {
    const char* name;
    std::string world;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      // Rooms of one name are one group, whose every pair Graphviz keeps near each other.
      {"RoomsOfOneName", GeneratedWorld("Tower (", ")", 501, false), 1,
       "the world has 501 areas and waypoints to draw, more than the 500 a map can hold"},
      {"Clique", GeneratedWorld("Room ", "", 64, true), 1,
       "the world has 2016 passages between areas and waypoints to draw, more than the 2000"},
      // One name far wider than any bitmap Graphviz draws unscaled.
      // One name far wider than any map may be.
      {"WideName", "? " + std::string(4000, 'W') + "\n: {panels: {P: {check: true}}}\n", 1,
       "units, more than the 16384 a side and 64 million in all a map may have"},
      // Rooms joined in every way: still laid out at once.
      {"DenseButSmall", GeneratedWorld("Room ", "", 32, true), 0, "32 areas on a map of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path assets = ScratchDirectory(std::string("bounds_") + c.name);
    WriteWholeFile(assets / "LL1.yaml", c.world);
    WriteWholeFile(assets / "ids.yaml", "{}\n");
    const fs::path out = assets / "map";
    const ProcessResult result =
        RunProcess({VANTREL_MAP_TOOL, assets.string(), out.string()}, std::chrono::seconds(60));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(fs::exists(out / "lingo_map.json"), c.exit_code == 0);
  }
}
