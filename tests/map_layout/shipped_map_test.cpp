// The map the build made for the shipped world (bin/assets/): a marker for every area with
// locations, readable, the same bytes as laying the shipped world out again, and names large
// enough to read when the whole map fits the window's map on a small screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game_data/world_loader.h"
#include "tests/map_layout/map_checks.h"
#include "tests/support/files.h"
#include "tools/vantrel-map/map_graph.h"
#include "tools/vantrel-map/map_layout.h"

namespace {

MapFile BuiltMap() {
  std::string error;
  std::optional<MapFile> map = ReadMapFile(VANTREL_BUILT_ASSETS "/lingo_map.json", &error);
  EXPECT_TRUE(map) << error;
  return map.value_or(MapFile{});
}

}  // namespace

TEST(ShippedMap, HasAMarkerForEveryAreaWithLocations) {
  const WorldData world = LoadWorldData(VANTREL_BUILT_ASSETS);
  EXPECT_TRUE(world.missing_area_names.empty()) << *world.missing_area_names.begin();
  const MapFile map = BuiltMap();
  int shown = 0;
  for (const Area& area : world.areas) {
    if (area.locations.empty()) continue;
    ++shown;
    const auto node = std::find_if(
        map.nodes.begin(), map.nodes.end(),
        [&](const MapNodeRecord& each) { return !each.waypoint && each.name == area.name; });
    ASSERT_NE(node, map.nodes.end()) << area.name;
    EXPECT_EQ(std::make_pair(area.map_x, area.map_y),
              std::make_pair(node->centre.x, node->centre.y))
        << area.name;
  }
  EXPECT_GT(shown, 140);
}

TEST(ShippedMap, IsTheReadableLayoutOfTheShippedWorld) {
  const MapLayout layout =
      LayOutMap(BuildMapGraph(LoadWorldDataWithoutAreas(VANTREL_SHIPPED_ASSETS)));
  EXPECT_EQ(AreasFileText(layout), ReadWholeFile(VANTREL_BUILT_ASSETS "/areas.yaml"));
  EXPECT_EQ(MapFileText(layout.map), ReadWholeFile(VANTREL_BUILT_ASSETS "/lingo_map.json"));
  ExpectReadable(layout.map);
}

// The window's map in the default window on a 1280 x 720 screen and maximised on a 1920 x 1080
// one (the side pane takes a quarter of the window): fitted there, names are drawn at least this
// tall, in pixels, and markers at least this large.
TEST(ShippedMap, FittedToTheWindowsMapItsNamesAreLargeEnoughToRead) {
  const MapFile map = BuiltMap();
  ASSERT_GT(map.width, 0);
  struct Case {
    int width;
    int height;
    double name;
    double marker;
  };
  for (const Case& c : {Case{950, 640, 9, 14}, Case{1430, 1000, 13, 20}}) {
    const double scale = std::min(static_cast<double>(c.width) / map.width,
                                  static_cast<double>(c.height) / map.height);
    EXPECT_GE(map.name_size * scale, c.name) << c.width << " x " << c.height;
    EXPECT_GE(kMapTileSize * scale, c.marker) << c.width << " x " << c.height;
  }
}
