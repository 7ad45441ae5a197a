#pragma once

// The map of a world, laid out for a wide window: every area a marker with its name to the
// right of it (and a place between the two for the number of its locations in reach), waypoints
// as small dots with smaller names, the groups of rooms that belong together inside a titled
// box, and the passages between them. Nothing covers anything else: the marker and name of an
// area make a card, and no two cards, titles or boxes of another group overlap, so the map stays
// clear at every scale at which its names are drawn no larger than it says. The same graph always
// gives the same map, byte for byte, on the same machine (the names are measured in the system's
// fonts).
//
// How it is laid out: each group's cards are put in rows and columns in the order a stress
// layout of the group gives them; a stress layout of the whole world places the groups and the
// other cards near what they are joined to; and then the groups and cards are packed, in that
// order from the top, into a band as wide as the window's map is, each as near its place as room
// allows. Graphviz keeps global state: one layout at a time per process.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "map_file/map_file.h"
#include "tools/vantrel-map/map_graph.h"

struct MapLayout {
  MapFile map;  // what the tracker draws
  std::vector<MapFold> folds;
};

// The side of an area's marker in map units.
inline constexpr int kMapTileSize = 74;
// The shape of the window's map that the layout fills: its width over its height.
inline constexpr double kMapAspect = 1.45;

// The map's largest side and size in map units.
inline constexpr int64_t kMostMapArea = int64_t{64} << 20;

// The map cannot be made: Graphviz failed, or the map is larger than it may be. what() says why,
// with Graphviz's messages.
class MapLayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MapLayoutError before any layout when the graph has more nodes or passages than a map may
// hold, and when the map would be larger than it may be.
MapLayout LayOutMap(const MapGraph& map);

// The map-area file for the layout: `map: [x, y]` for every area's marker, `fold_into` for every
// fold.
std::string AreasFileText(const MapLayout& layout);
