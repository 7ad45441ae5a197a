// The map-area file (areas.yaml) and the locations of every area: one per panel, and one per door
// with a location unless a panel location already stands for it.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game_data/world_loader.h"
#include "util/log.h"

namespace {

// Where a panel's location was stored. Positions are kept instead of pointers because both the
// area list and each location list can still grow and move their elements.
struct LocationPosition {
  size_t index = 0;  // in the area's location list
  int area = -1;
};

// The fold_into entries of the map-area file, followed to their ends: a name folded into one
// that is folded itself goes where that one goes. The names on a cycle of folds are logged and
// stay unfolded, which also ends every chain that runs into the cycle.
class Folds {
 public:
  // `targets`: each folded name and the name it folds into. `order`: the folded names in the
  // order of the file, in which cycles are logged.
  Folds(const std::unordered_map<std::string, std::string>& targets,
        const std::vector<std::string>& order) {
    for (const std::string& start : order) {
      // Each step takes a name that no walk has taken before, so every walk ends.
      std::vector<std::string> walk;
      std::unordered_map<std::string, size_t> on_walk;
      std::string name = start;
      for (auto target = targets.find(name);
           target != targets.end() && !ends_.contains(name) && !on_walk.contains(name);
           target = targets.find(name)) {
        on_walk[name] = walk.size();
        walk.push_back(name);
        name = target->second;
      }
      std::string end = name;
      if (auto again = on_walk.find(name); again != on_walk.end()) {
        // Back at a name of this walk: from there on the walk is a cycle.
        std::string text;
        for (size_t i = again->second; i < walk.size(); ++i) {
          in_cycle_.insert(walk[i]);
          ends_[walk[i]] = walk[i];
          text += walk[i] + " -> ";
        }
        WriteLog("Map areas fold into each other in a cycle, which is ignored: " + text + name);
        walk.resize(again->second);
      } else if (auto known = ends_.find(name); known != ends_.end()) {
        end = known->second;
      }
      for (const std::string& walked : walk) ends_[walked] = end;
    }
  }

  bool InCycle(const std::string& name) const { return in_cycle_.contains(name); }

  // Where the locations of `name` end up: the last name of its chain of folds.
  std::string End(const std::string& name) const {
    auto end = ends_.find(name);
    return end != ends_.end() ? end->second : name;
  }

 private:
  std::unordered_set<std::string> in_cycle_;
  std::unordered_map<std::string, std::string> ends_;
};

}  // namespace

void ReadMapAreas(WorldData& world, const YAML::Node& areas, bool report_missing) {
  world.areas.reserve(areas.size());
  std::unordered_map<std::string, std::string> fold_targets;
  std::vector<std::string> fold_order;
  for (const auto& entry : areas) {
    if (entry.second["map"]) continue;
    if (const YAML::Node target = entry.second["fold_into"]) {
      const std::string name = entry.first.as<std::string>();
      fold_order.push_back(name);
      fold_targets[name] = target.as<std::string>();
    }
  }
  const Folds folds(fold_targets, fold_order);

  // Names without a marker of their own, and the area that takes their locations.
  std::unordered_map<std::string, int> folded_into;
  for (const auto& entry : areas) {
    const std::string name = entry.first.as<std::string>();
    const YAML::Node& value = entry.second;
    if (const YAML::Node position = value["map"]) {
      const int x = position[0].as<int>();
      const int y = position[1].as<int>();
      const int area_id = GetOrCreateArea(world, name);
      world.areas[area_id].map_x = x;
      world.areas[area_id].map_y = y;
    } else if (const YAML::Node target = value["fold_into"]) {
      // An area of a cycle is made here, as a fold target would be: the cycle is its report.
      if (folds.InCycle(name)) {
        GetOrCreateArea(world, name);
      } else {
        folded_into[name] = GetOrCreateArea(world, folds.End(target.as<std::string>()));
      }
    }
  }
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
    std::vector<AreaLocation>& locations = world.areas[area_id].locations;
    AreaLocation location{.name = panel.name,
                          .server_location_name = room_name + " - " + panel.name,
                          .location_id = panel.location_id,
                          .room = panel.room,
                          .panels = {panel.id},
                          .classification = classification,
                          .hunt = panel.hunt};
    panel_locations[location.server_location_name] = {locations.size(), area_id};
    locations.push_back(std::move(location));
  }

  for (int door_id : world.defined_doors) {
    const Door& door = world.doors[door_id];
    if (door.skip_location) continue;
    int classification = LocationClassification::Standard;
    if (!door.exclude_reduce) classification |= LocationClassification::Reduced;

    if (auto panel = panel_locations.find(door.location_name); panel != panel_locations.end()) {
      world.areas[panel->second.area].locations[panel->second.index].classification |=
          classification;
      continue;
    }
    std::string area_name = world.rooms[door.room].name;
    std::string display_name = door.location_name;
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
