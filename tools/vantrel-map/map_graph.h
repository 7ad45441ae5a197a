#pragma once

// The graph a map is drawn from: one node per map area that has locations, small waypoint nodes
// for the rooms without locations that passages run through, one passage per pair of nodes that
// the world joins, and the groups of nodes that belong together by name (the floors of Orange
// Tower, the parts of The Colorful, ...). Worked out from a world read without a map-area file
// (LoadWorldDataWithoutAreas), so that every area is named after a room or a door's location.

#include <string>
#include <vector>

#include "game_data/world.h"
#include "map_file/map_file.h"

struct MapNode {
  std::string name;       // the area's name; for a waypoint, the room's
  bool waypoint = false;  // a room without locations of its own that passages run through
  int group = -1;         // index into MapGraph::groups, or -1
  // The rooms whose locations the area holds, as nodes (an area named after a door's location
  // can hold locations of several rooms); it is laid out near them.
  std::vector<int> belongs_with;
};

struct MapPassage {
  int from = -1;  // node indices, from < to
  int to = -1;
  PassageKind kind = PassageKind::kWalking;
};

struct MapGroup {
  std::string name;        // what the members' names share, for example "Orange Tower"
  std::vector<int> nodes;  // in node order
  // Nodes the group is laid out next to though no passage joins them: for the rooms reached only
  // from a room that is left out, the nodes that lead into that room.
  std::vector<int> near;
};

// An area that gets no node of its own: its locations are shown in another one's.
struct MapFold {
  std::string area;
  std::string into;
};

struct MapGraph {
  std::vector<MapNode> nodes;  // the areas first, in the world's area order, then the waypoints
  std::vector<MapPassage> passages;  // ordered by (from, to)
  // The groups by name, ordered by name, then those of rooms reached from a left-out room.
  std::vector<MapGroup> groups;
  std::vector<MapFold> folds;
};

// A room without locations joined to more rooms than this is a place reached from everywhere
// (the Roof drops into a third of the world): drawn, its passages would cross the whole map, so
// it is left out. The rooms that are reached from it alone make a group, "Reached from " and its
// name, laid out beside the nodes that lead into it.
inline constexpr int kMostWaypointNeighbours = 16;

MapGraph BuildMapGraph(const WorldData& world);

// The name that a room or area shares with others that belong together: the name without a last
// part in parentheses ("The Colorful (Red)": "The Colorful") and without a leading "Outside "
// ("Outside The Agreeable": "The Agreeable").
std::string NameStem(const std::string& name);
