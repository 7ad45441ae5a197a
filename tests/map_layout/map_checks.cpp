/*
 * Loads the fixture world for the map tests and checks that a finished map can be read.
 * ExpectReadable first gathers the boxes of nodes and group titles into one list and compares them
 * pair by pair, then holds each group's box against the nodes and the other groups. Its checks are
 * EXPECTs, so one run reports every clash it finds.
 */
#include "tests/map_layout/map_checks.h"

#include <gtest/gtest.h>

#include "game_data/world_loader.h"

std::string FixtureDirectory() { return VANTREL_TEST_DATA_DIR "/map_layout/world"; }

const WorldData& FixtureWorld() {
  // Loaded on the first call and then shared by all callers in the process.
  static const WorldData world = LoadWorldDataWithoutAreas(FixtureDirectory());
  return world;
}

MapRect MarkerBox(const MapNodeRecord& node) {
  // Right and bottom are counted from left and top, so an odd side keeps its full size: side 25 at
  // centre 100 runs from 88 to 113.
  const int half = node.side / 2;
  return {node.centre.x - half, node.centre.y - half, node.centre.x - half + node.side,
          node.centre.y - half + node.side};
}

namespace {

// What a node takes on the map, named for the messages.
struct Part {
  std::string what;
  MapRect box;
  int node = -1;  // -1 for a group's title
};

// Touching edges still count as inside.
bool Inside(const MapRect& inner, const MapRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

void ExpectReadable(const MapFile& map) {
  const MapRect whole{0, 0, map.width, map.height};
  std::vector<Part> parts;
  for (size_t i = 0; i < map.nodes.size(); ++i) {
    const MapNodeRecord& node = map.nodes[i];
    const int n = static_cast<int>(i);
    parts.push_back({"the marker of " + node.name, MarkerBox(node), n});
    parts.push_back({"the name of " + node.name, node.label, n});
    if (!node.waypoint) parts.push_back({"the number of " + node.name, node.count, n});
    EXPECT_GE(node.label.Height(), static_cast<int>(node.lines.size()) *
                                       (node.waypoint ? map.waypoint_name_size : map.name_size))
        << node.name;
  }
  for (const MapGroupRecord& group : map.groups) {
    parts.push_back({"the title of " + group.title, group.title_box, -1});
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_TRUE(Inside(parts[i].box, whole)) << parts[i].what;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      // A node's own parts may overlap. Titles all carry -1, so without the first test two titles
      // would pass as parts of one node and never be compared.
      if (parts[i].node >= 0 && parts[i].node == parts[j].node) continue;
      EXPECT_FALSE(parts[i].box.Overlaps(parts[j].box))
          << parts[i].what << " and " << parts[j].what;
    }
  }
  for (size_t g = 0; g < map.groups.size(); ++g) {
    const MapGroupRecord& group = map.groups[g];
    EXPECT_TRUE(Inside(group.title_box, group.box)) << group.title;
    for (const MapNodeRecord& node : map.nodes) {
      // A node with group -1 matches no index and so must stay clear of every group's box.
      const bool member = node.group == static_cast<int>(g);
      for (const MapRect& box : {MarkerBox(node), node.label}) {
        if (member) {
          EXPECT_TRUE(Inside(box, group.box)) << node.name << " is outside " << group.title;
        } else {
          EXPECT_FALSE(box.Overlaps(group.box)) << node.name << " is inside " << group.title;
        }
      }
    }
    for (size_t other = g + 1; other < map.groups.size(); ++other) {
      EXPECT_FALSE(group.box.Overlaps(map.groups[other].box))
          << group.title << " and " << map.groups[other].title;
    }
  }
}
