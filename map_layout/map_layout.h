#pragma once

// The map of a world, laid out and drawn by Graphviz: every area a square tile with the area's
// name beside it (where the tracker draws the area's marker, 74 pixels at the picture's own
// size), waypoints as small dots, passages as lines drawn by their kind, and the groups of rooms
// that belong together inside a titled box. The same graph always gives the same picture, byte
// for byte, on the same machine (fonts come from the system).
//
// How it is laid out: each group on its own first, so that its rooms stay together; then the
// groups, as boxes of that size, with the other nodes; then everything at its place is drawn, the
// lines routed between the tiles. Graphviz keeps global state: one layout at a time per process.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "map_layout/map_graph.h"

// A rectangle in pixels of the picture: left <= x < right, top <= y < bottom.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct MapMarker {
  std::string area;
  int x = 0;  // the centre of the area's tile, in pixels of the picture
  int y = 0;
};

struct MapLabel {
  std::string text;  // as written, lines joined by blanks
  PixelBox box;      // what the text may cover
};

struct MapLayout {
  std::string png;  // the picture, a PNG file
  int width = 0;    // its size in pixels
  int height = 0;
  // The passages are drawn as straight lines instead of curves: see kMostCurvedPaths.
  bool straight_passages = false;
  std::vector<MapMarker> markers;  // one per area node, in node order
  std::vector<MapLabel> labels;    // room and waypoint names in node order, then group titles
  std::vector<PixelBox> groups;    // each group's box, in group order
  std::vector<MapFold> folds;
};

// The side of an area's tile, which is the side of the tracker's marker at the picture's own size.
inline constexpr int kMapTileSize = 74;

// What a map may hold. The time and memory of Graphviz's layout grow faster than the square of the
// nodes (a chain of 600 rooms takes 20 s); the shipped world has about 150 nodes and 270 passages.
inline constexpr size_t kMostMapNodes = 500;  // areas and waypoints
inline constexpr size_t kMostMapPassages = 2000;
// The picture's largest side and size. Graphviz scales a bitmap wider than 32,767 pixels down to
// fit, away from every marker's place, and the tracker holds the whole picture in memory.
inline constexpr int kMostMapSide = 16384;
inline constexpr int64_t kMostMapPixels = int64_t{64} << 20;
// Graphviz bends each curved line by walking every path that the lines make, each line taken from
// its lower node to its higher one, which takes minutes once rooms are joined in many ways (a
// clique of 32). Beyond this many paths (the shipped world makes about 10,000) the passages are
// drawn straight.
inline constexpr uint64_t kMostCurvedPaths = 1'000'000;

// The map cannot be made: Graphviz failed, or the map is larger than it may be. what() says why,
// with Graphviz's messages.
class MapLayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MapLayoutError before any layout when the graph has more nodes or passages than a map may
// hold, and before drawing when the picture would be larger than it may be.
MapLayout LayOutMap(const MapGraph& graph);

// The map-area file for the layout: `map: [x, y]` for every marker, `fold_into` for every fold.
std::string AreasFileText(const MapLayout& layout);
