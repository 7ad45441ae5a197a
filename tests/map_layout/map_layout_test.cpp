// The fixture world's map as Graphviz lays it out and draws it: readable, its groups kept
// together in their boxes, its tiles where the markers go, passages drawn by their kind, the same
// bytes every time, and a map-area file the tracker reads back; and vantrel-map run as a process.

#include "map_layout/map_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_data/world_loader.h"
#include "map_layout/map_graph.h"
#include "tests/map_layout/map_checks.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// The colours the picture is drawn in that the checks look for.
constexpr uint32_t kTileFill = 0x353e55;
constexpr uint32_t kSunwarpColour = 0xf2a541;

class FixtureMap : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    graph_ = BuildMapGraph(FixtureWorld());
    layout_ = LayOutMap(graph_);
  }

  static inline MapGraph graph_;
  static inline MapLayout layout_;
};

}  // namespace

TEST_F(FixtureMap, IsReadable) {
  ExpectReadable(layout_);
  EXPECT_EQ(layout_.markers.size(), 33u);
  // Names and titles: one per node, then one per group.
  EXPECT_EQ(layout_.labels.size(), graph_.nodes.size() + graph_.groups.size());
  EXPECT_EQ(layout_.labels.back().text, "Reached from Roof");
}

TEST_F(FixtureMap, EachGroupsBoxHoldsItsRoomsAndNoOthers) {
  ASSERT_EQ(layout_.groups.size(), graph_.groups.size());
  for (size_t g = 0; g < graph_.groups.size(); ++g) {
    SCOPED_TRACE(graph_.groups[g].name);
    const PixelBox& box = layout_.groups[g];
    for (const MapMarker& marker : layout_.markers) {
      bool member = false;
      for (int node : graph_.groups[g].nodes) member |= graph_.nodes[node].name == marker.area;
      const PixelBox tile = TileBox(marker);
      if (member) {
        EXPECT_TRUE(tile.left >= box.left && tile.right <= box.right && tile.top >= box.top &&
                    tile.bottom <= box.bottom)
            << marker.area << " is outside its group's box";
      } else {
        EXPECT_FALSE(Overlap(tile, box)) << marker.area << " is inside another group's box";
      }
    }
    for (size_t other = g + 1; other < layout_.groups.size(); ++other) {
      EXPECT_FALSE(Overlap(box, layout_.groups[other])) << graph_.groups[other].name;
    }
  }
}

TEST_F(FixtureMap, TheTilesAreWhereTheMarkersGoAndSunwarpsAreDrawnWarm) {
  const Pixels pixels = DecodePng(layout_.png);
  ASSERT_EQ(pixels.width, layout_.width);
  for (const MapMarker& marker : layout_.markers) {
    SCOPED_TRACE(marker.area);
    // The tile's fill within a few pixels of its edges, the map's colours beyond them.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {-31, 0}, {31, 0}, {0, -31}, {0, 31}}) {
      EXPECT_EQ(pixels.At(marker.x + dx, marker.y + dy), kTileFill) << dx << ", " << dy;
    }
    for (const auto& [dx, dy] : {std::pair{-42, 0}, {0, -42}, {0, 42}}) {
      EXPECT_NE(pixels.At(marker.x + dx, marker.y + dy), kTileFill) << dx << ", " << dy;
    }
  }
  // The one sunwarp, Hub Room to Sun Room, dotted: its dots' middles in the warm colour, their
  // edges smoothed into the map's.
  auto warm = [](uint32_t rgb) {
    auto channel = [rgb](int shift, uint32_t want) {
      const auto have = static_cast<int>(rgb >> shift & 0xff);
      return std::abs(have - static_cast<int>(want >> shift & 0xff)) <= 40;
    };
    return channel(16, kSunwarpColour) && channel(8, kSunwarpColour) && channel(0, kSunwarpColour);
  };
  int warm_pixels = 0;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) warm_pixels += warm(pixels.At(x, y)) ? 1 : 0;
  }
  EXPECT_GT(warm_pixels, 50);
}

TEST_F(FixtureMap, TheSameWorldGivesTheSameBytes) {
  const MapLayout again = LayOutMap(BuildMapGraph(LoadWorldDataWithoutAreas(FixtureDirectory())));
  EXPECT_TRUE(again.png == layout_.png);
  EXPECT_EQ(AreasFileText(again), AreasFileText(layout_));
}

TEST_F(FixtureMap, TheTrackerReadsTheAreasFileBackWithEveryAreaOnTheMap) {
  const fs::path directory = ScratchDirectory("read_back");
  fs::copy(FixtureDirectory(), directory, fs::copy_options::recursive);
  WriteWholeFile(directory / "areas.yaml", AreasFileText(layout_));
  const WorldData world = LoadWorldData(directory.string());
  EXPECT_TRUE(world.missing_area_names.empty()) << *world.missing_area_names.begin();
  for (const MapMarker& marker : layout_.markers) {
    const Area& area = world.areas.at(world.area_ids_by_name.at(marker.area));
    EXPECT_EQ(std::make_pair(area.map_x, area.map_y), std::make_pair(marker.x, marker.y))
        << marker.area;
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
  EXPECT_EQ(ReadWholeFile(out / "lingo_map.png").substr(1, 3), "PNG");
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

TEST(MapTool, RefusesAWorldTooLargeForAMapAndDrawsADenseOneStraight) {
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
      {"WideName", "? " + std::string(4000, 'W') + "\n: {panels: {P: {check: true}}}\n", 1,
       "pixels, more than the 16384 pixels a side and 64 megapixels a map may have"},
      // Curved lines would take Graphviz minutes here.
      {"DenseButSmall", GeneratedWorld("Room ", "", 32, true), 0,
       "the passages are drawn straight"},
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
    EXPECT_EQ(fs::exists(out / "lingo_map.png"), c.exit_code == 0);
  }
}
