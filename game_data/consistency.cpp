// What a world's files can get wrong that reading them passes over: names that are used but never
// defined, and one server id given to two locations. Each is logged once, as the other data
// problems are, and the world is kept as it was read.

#include <string>
#include <unordered_map>
#include <vector>

#include "game_data/world_loader.h"
#include "util/log.h"

namespace {

std::string QualifiedName(const WorldData& world, int room, const std::string& name) {
  return world.rooms[room].name + " - " + name;
}

}  // namespace

void ReportUndefinedNames(const WorldData& world, const std::vector<bool>& defined_rooms) {
  auto report = [](const std::string& kind, const std::string& name) {
    WriteLog(kind + " " + name + " is referred to but not defined");
  };
  for (size_t room = 0; room < world.rooms.size(); ++room) {
    // The game's menu, where play starts, is only ever the source of an entrance.
    const bool defined = room < defined_rooms.size() && defined_rooms[room];
    if (!defined && world.rooms[room].name != "Menu") report("Room", world.rooms[room].name);
  }

  std::vector<bool> defined_doors(world.doors.size());
  for (int door : world.defined_doors) defined_doors[door] = true;
  for (size_t door = 0; door < world.doors.size(); ++door) {
    if (!defined_doors[door]) {
      report("Door", QualifiedName(world, world.doors[door].room, world.doors[door].name));
    }
  }

  std::vector<bool> defined_panels(world.panels.size());
  for (const Room& room : world.rooms) {
    for (int panel : room.panels) defined_panels[panel] = true;
  }
  for (size_t panel = 0; panel < world.panels.size(); ++panel) {
    if (!defined_panels[panel]) {
      report("Panel", QualifiedName(world, world.panels[panel].room, world.panels[panel].name));
    }
  }

  // A panel door's definition always gives it an item name, its own or one made from its panels.
  for (const PanelDoor& panel_door : world.panel_doors) {
    if (panel_door.item_name.empty()) {
      report("Panel door", QualifiedName(world, panel_door.room, panel_door.name));
    }
  }
}

void ReportSharedLocationIds(const WorldData& world) {
  // A door checked by solving one panel shares that panel's location, and so its id; two
  // locations of their own never do.
  std::unordered_map<int, const std::string*> names_by_id;
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      if (location.location_id < 0) continue;
      auto [first, added] =
          names_by_id.try_emplace(location.location_id, &location.server_location_name);
      if (!added && *first->second != location.server_location_name) {
        WriteLog("AP location ID " + std::to_string(location.location_id) + " is given to both " +
                 *first->second + " and " + location.server_location_name);
      }
    }
  }
}
