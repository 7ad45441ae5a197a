#include "tools/vantrel-map/map_graph.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace {

PassageKind KindOf(EntranceType type) {
  switch (type) {
    case EntranceType::Painting:
    case EntranceType::StaticPainting:
      return PassageKind::kPainting;
    case EntranceType::Sunwarp:
      return PassageKind::kSunwarp;
    case EntranceType::Warp:
      return PassageKind::kWarp;
    case EntranceType::Normal:
    case EntranceType::Pilgrimage:
    case EntranceType::CrossroadsRoofAccess:
      break;
  }
  return PassageKind::kWalking;
}

// What the passages of one room look like from the room.
struct RoomPassages {
  bool entered = false;  // some other room leads into it
  bool left = false;     // it leads into some other room
  std::set<int> neighbours;
};

std::vector<RoomPassages> PassagesOfRooms(const WorldData& world) {
  std::vector<RoomPassages> rooms(world.rooms.size());
  for (size_t from = 0; from < world.rooms.size(); ++from) {
    for (const RoomExit& exit : world.rooms[from].exits) {
      const auto to = static_cast<size_t>(exit.destination_room);
      if (to == from || to >= rooms.size()) continue;
      rooms[from].left = true;
      rooms[to].entered = true;
      rooms[from].neighbours.insert(static_cast<int>(to));
      rooms[to].neighbours.insert(static_cast<int>(from));
    }
  }
  return rooms;
}

// The groups by shared name: each node goes with the shortest stem of any room or area name that
// its own stem is, or starts with followed by a blank ("Orange Tower First Floor" goes with the
// room "Orange Tower"). Only stems that two or more nodes share make a group.
std::vector<MapGroup> GroupsByName(const WorldData& world, const std::vector<MapNode>& nodes) {
  std::set<std::string, std::less<>> stems;
  for (const Room& room : world.rooms) stems.insert(NameStem(room.name));
  for (const Area& area : world.areas) stems.insert(NameStem(area.name));
  stems.erase("");

  // The shortest such stem is the one that ends at the first blank where any stem ends: looked
  // up blank by blank, which stays quick for a world of any number of names.
  std::map<std::string, std::vector<int>> members;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string own = NameStem(nodes[i].name);
    std::string best = own;
    for (size_t blank = own.find(' '); blank != std::string::npos;
         blank = own.find(' ', blank + 1)) {
      if (const std::string_view prefix(own.data(), blank); stems.contains(prefix)) {
        best = prefix;
        break;
      }
    }
    members[best].push_back(static_cast<int>(i));
  }
  std::vector<MapGroup> groups;
  for (auto& [name, group_nodes] : members) {
    if (group_nodes.size() >= 2) groups.push_back({name, std::move(group_nodes), {}});
  }
  return groups;
}

}  // namespace

std::string NameStem(const std::string& name) {
  std::string stem = name;
  if (stem.size() > 3 && stem.back() == ')') {
    const size_t open = stem.rfind(" (");
    if (open != std::string::npos && open > 0 && stem.find(')', open) == stem.size() - 1) {
      stem.resize(open);
    }
  }
  static const std::string kOutside = "Outside ";
  if (stem.size() > kOutside.size() && stem.starts_with(kOutside)) stem.erase(0, kOutside.size());
  return stem;
}

MapGraph BuildMapGraph(const WorldData& world) {
  MapGraph graph;
  std::map<int, int> node_of_room;
  auto room_id = [&](const std::string& name) {
    auto it = world.room_ids_by_name.find(name);
    return it == world.room_ids_by_name.end() ? -1 : it->second;
  };

  // Areas named after a room are that room's node; an area named after a door's location takes
  // its own node, unless all its locations lie in one room with a node, into which it folds.
  std::set<int> rooms_with_areas;
  for (const Area& area : world.areas) {
    if (!area.locations.empty() && room_id(area.name) >= 0)
      rooms_with_areas.insert(room_id(area.name));
  }
  std::vector<std::pair<int, std::set<int>>> belonging;  // node, the rooms of its locations
  for (const Area& area : world.areas) {
    if (area.locations.empty()) continue;
    const int room = room_id(area.name);
    if (room >= 0) {
      node_of_room[room] = static_cast<int>(graph.nodes.size());
      graph.nodes.push_back(
          MapNode{.name = area.name, .waypoint = false, .group = -1, .belongs_with = {}});
      continue;
    }
    std::set<int> rooms;
    for (const AreaLocation& location : area.locations) rooms.insert(location.room);
    if (rooms.size() == 1 && rooms_with_areas.contains(*rooms.begin())) {
      graph.folds.push_back({area.name, world.rooms[*rooms.begin()].name});
      continue;
    }
    belonging.emplace_back(static_cast<int>(graph.nodes.size()), std::move(rooms));
    graph.nodes.push_back(
        MapNode{.name = area.name, .waypoint = false, .group = -1, .belongs_with = {}});
  }

  const std::vector<RoomPassages> passages = PassagesOfRooms(world);
  std::vector<int> hubs;
  for (size_t room = 0; room < world.rooms.size(); ++room) {
    const RoomPassages& own = passages[room];
    const auto neighbours = static_cast<int>(own.neighbours.size());
    if (node_of_room.contains(static_cast<int>(room)) || !own.entered || !own.left ||
        neighbours < 2) {
      continue;
    }
    if (neighbours > kMostWaypointNeighbours) {
      hubs.push_back(static_cast<int>(room));
      continue;
    }
    node_of_room[static_cast<int>(room)] = static_cast<int>(graph.nodes.size());
    graph.nodes.push_back(
        MapNode{.name = world.rooms[room].name, .waypoint = true, .group = -1, .belongs_with = {}});
  }

  for (auto& [node, rooms] : belonging) {
    for (int room : rooms) {
      if (auto it = node_of_room.find(room); it != node_of_room.end() && it->second != node) {
        graph.nodes[node].belongs_with.push_back(it->second);
      }
    }
    std::sort(graph.nodes[node].belongs_with.begin(), graph.nodes[node].belongs_with.end());
  }

  std::map<std::pair<int, int>, PassageKind> joined;
  for (size_t from = 0; from < world.rooms.size(); ++from) {
    auto a = node_of_room.find(static_cast<int>(from));
    if (a == node_of_room.end()) continue;
    for (const RoomExit& exit : world.rooms[from].exits) {
      auto b = node_of_room.find(exit.destination_room);
      if (b == node_of_room.end() || b->second == a->second) continue;
      const std::pair<int, int> pair = std::minmax(a->second, b->second);
      const PassageKind kind = KindOf(exit.type);
      auto [it, inserted] = joined.emplace(pair, kind);
      if (!inserted) it->second = std::min(it->second, kind);
    }
  }
  for (const auto& [pair, kind] : joined) graph.passages.push_back({pair.first, pair.second, kind});

  graph.groups = GroupsByName(world, graph.nodes);
  std::set<int> grouped;
  for (const MapGroup& group : graph.groups) grouped.insert(group.nodes.begin(), group.nodes.end());
  // The nodes joined to some other, by a passage or by holding its locations.
  std::set<int> joined_nodes;
  for (const MapPassage& passage : graph.passages) {
    joined_nodes.insert(passage.from);
    joined_nodes.insert(passage.to);
  }
  for (size_t i = 0; i < graph.nodes.size(); ++i) {
    const std::vector<int>& others = graph.nodes[i].belongs_with;
    if (others.empty()) continue;
    joined_nodes.insert(static_cast<int>(i));
    joined_nodes.insert(others.begin(), others.end());
  }
  for (int hub : hubs) {
    MapGroup group{.name = "Reached from " + world.rooms[hub].name, .nodes = {}, .near = {}};
    for (int neighbour : passages[hub].neighbours) {
      auto node = node_of_room.find(neighbour);
      if (node == node_of_room.end()) continue;
      const bool leads_in =
          std::any_of(world.rooms[neighbour].exits.begin(), world.rooms[neighbour].exits.end(),
                      [&](const RoomExit& exit) { return exit.destination_room == hub; });
      if (!joined_nodes.contains(node->second) && !grouped.contains(node->second)) {
        group.nodes.push_back(node->second);
      } else if (leads_in) {
        group.near.push_back(node->second);
      }
    }
    if (group.nodes.size() < 2) continue;
    std::sort(group.nodes.begin(), group.nodes.end());
    std::sort(group.near.begin(), group.near.end());
    grouped.insert(group.nodes.begin(), group.nodes.end());
    graph.groups.push_back(std::move(group));
  }
  for (size_t g = 0; g < graph.groups.size(); ++g) {
    for (int node : graph.groups[g].nodes) graph.nodes[node].group = static_cast<int>(g);
  }
  return graph;
}
