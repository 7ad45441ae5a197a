// The map the build made for the shipped world (bin/assets/): every area with locations on it,
// readable, the same bytes as laying the shipped world out again, and at most 4096 pixels a side.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game_data/world_loader.h"
#include "map_layout/map_graph.h"
#include "map_layout/map_layout.h"
#include "tests/map_layout/map_checks.h"
#include "tests/support/files.h"

TEST(ShippedMap, HasAMarkerForEveryAreaWithLocations) {
  const WorldData world = LoadWorldData(VANTREL_BUILT_ASSETS);
  EXPECT_TRUE(world.missing_area_names.empty()) << *world.missing_area_names.begin();
  const Pixels pixels = DecodePng(ReadWholeFile(VANTREL_BUILT_ASSETS "/lingo_map.png"));
  ASSERT_GT(pixels.width, 0);
  int shown = 0;
  for (const Area& area : world.areas) {
    if (area.locations.empty()) continue;
    ++shown;
    EXPECT_TRUE(area.map_x >= kMapTileSize / 2 && area.map_x <= pixels.width - kMapTileSize / 2 &&
                area.map_y >= kMapTileSize / 2 && area.map_y <= pixels.height - kMapTileSize / 2)
        << area.name << " at " << area.map_x << ", " << area.map_y;
  }
  EXPECT_GT(shown, 140);
}

TEST(ShippedMap, IsTheReadableLayoutOfTheShippedWorld) {
  const MapLayout layout =
      LayOutMap(BuildMapGraph(LoadWorldDataWithoutAreas(VANTREL_SHIPPED_ASSETS)));
  EXPECT_EQ(AreasFileText(layout), ReadWholeFile(VANTREL_BUILT_ASSETS "/areas.yaml"));
  EXPECT_TRUE(layout.png == ReadWholeFile(VANTREL_BUILT_ASSETS "/lingo_map.png"));
  ExpectReadable(layout);
}
