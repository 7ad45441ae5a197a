// The map-area file (areas.yaml) and the locations of every area: one per panel, and one per door
// with a location unless a panel location already stands for it.

#include <string>
#include <unordered_map>
#include <utility>

#include "game_data/world_loader.h"
#include "util/log.h"

namespace {

// Where a panel's location was stored. Positions are kept instead of pointers because both the
// area list and each location list can still grow and move their elements.
struct LocationPosition {
  size_t index = 0;  // in the area's location list
  int area = -1;
};

}  // namespace

// Needs the rooms, panels and defined doors already in place, since it walks each list once. It
// appends to the areas' location lists, so a second run on the same world would list the locations
// twice.
void ReadMapAreas(WorldData& world, const YAML::Node& areas, bool report_missing) {
  world.areas.reserve(areas.size());
  // Names without a marker of their own, and the area that takes their locations.
  std::unordered_map<std::string, int> folded_into;
  for (const auto& entry : areas) {
    const std::string name = entry.first.as<std::string>();
    const YAML::Node& value = entry.second;
    // "map" wins when an entry has both keys. An entry with neither creates nothing here; its area
    // appears once a location needs it.
    if (const YAML::Node position = value["map"]) {
      const int x = position[0].as<int>();
      const int y = position[1].as<int>();
      const int area_id = GetOrCreateArea(world, name);
      world.areas[area_id].map_x = x;
      world.areas[area_id].map_y = y;
    } else if (const YAML::Node target = value["fold_into"]) {
      // The target may come later in the file, as its own entry then finds the record made here.
      // Folding goes one step: with A into B and B into C, A's locations land in B.
      folded_into[name] = GetOrCreateArea(world, target.as<std::string>());
    }
  }
  // Set only after the loop, because GetOrCreateArea lists each area it creates under this flag as
  // missing; set earlier, it would list the file's own areas too.
  world.area_data_complete = report_missing;

  auto area_for = [&](const std::string& name) {
    auto fold = folded_into.find(name);
    return fold != folded_into.end() ? fold->second : GetOrCreateArea(world, name);
  };

  // Panel locations by server location name, so that a door checked by solving one panel joins
  // that panel's location instead of adding its own.
  std::unordered_map<std::string, LocationPosition> panel_locations;
  panel_locations.reserve(world.panels.size());
  for (const Panel& panel : world.panels) {
    const std::string& room_name = world.rooms[panel.room].name;
    int classification = LocationClassification::AllPanels;
    if (panel.check) {
      classification |= LocationClassification::Standard;
      if (!panel.exclude_reduce) classification |= LocationClassification::Reduced;
    }
    const int area_id = area_for(room_name);
    // Taken after area_for, which may create an area and move the whole list.
    std::vector<AreaLocation>& locations = world.areas[area_id].locations;
    AreaLocation location{.name = panel.name,
                          .server_location_name = room_name + " - " + panel.name,
                          .location_id = panel.location_id,
                          .room = panel.room,
                          .panels = {panel.id},
                          .classification = classification,
                          .hunt = panel.hunt};
    // Must come before push_back: the list's size is still the index the new location will get,
    // and the move would empty the name used as the key.
    panel_locations[location.server_location_name] = {locations.size(), area_id};
    locations.push_back(std::move(location));
  }

  for (int door_id : world.defined_doors) {
    const Door& door = world.doors[door_id];
    if (door.skip_location) continue;
    int classification = LocationClassification::Standard;
    if (!door.exclude_reduce) classification |= LocationClassification::Reduced;

    if (auto panel = panel_locations.find(door.location_name); panel != panel_locations.end()) {
      // A panel with check off carries AllPanels alone; a door joining it adds Standard, and
      // Reduced unless the door is excluded from it. The stored area already has folding applied.
      world.areas[panel->second.area].locations[panel->second.index].classification |=
          classification;
      continue;
    }
    std::string area_name = world.rooms[door.room].name;
    std::string display_name = door.location_name;
    // Splits at the first separator, three characters long: "Hub - Exit - East" gives area "Hub"
    // and display name "Exit - East". A name without one stays whole and goes to the area of the
    // door's room.
    if (size_t split = door.location_name.find(" - "); split != std::string::npos) {
      area_name = door.location_name.substr(0, split);
      display_name = door.location_name.substr(split + 3);
    }
    const int area_id = area_for(area_name);
    world.areas[area_id].locations.push_back({.name = std::move(display_name),
                                              .server_location_name = door.location_name,
                                              .location_id = door.location_id,
                                              .room = door.room,
                                              .panels = door.panels,
                                              .classification = classification,
                                              .hunt = false});
  }

  // Summed up only now, because the door pass above can still add bits to panel locations.
  for (Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) {
      area.classification |= location.classification;
      area.hunt = area.hunt || location.hunt;
    }
  }
  for (const std::string& name : world.missing_area_names) {
    WriteLog("Area data not found for: " + name);
  }
}
