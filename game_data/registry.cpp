// The registry: every record of the world is created here, at the first mention of its name.

#include <array>
#include <utility>

#include "game_data/world_loader.h"
#include "util/log.h"

namespace {

std::string QualifiedName(const std::string& room_name, const std::string& name) {
  return room_name + " - " + name;
}

}  // namespace

int GetOrCreateRoom(WorldData& world, const std::string& room_name) {
  auto [entry, added] =
      world.room_ids_by_name.try_emplace(room_name, static_cast<int>(world.rooms.size()));
  if (added) {
    Room room;
    room.name = room_name;
    world.rooms.push_back(std::move(room));
  }
  return entry->second;
}

int GetOrCreateDoor(WorldData& world, const std::string& room_name, const std::string& door_name) {
  auto [entry, added] = world.door_ids_by_name.try_emplace(QualifiedName(room_name, door_name),
                                                           static_cast<int>(world.doors.size()));
  if (added) {
    Door door;
    door.room = GetOrCreateRoom(world, room_name);
    door.name = door_name;
    world.doors.push_back(std::move(door));
  }
  return entry->second;
}

int GetOrCreatePanel(WorldData& world, const std::string& room_name,
                     const std::string& panel_name) {
  auto [entry, added] = world.panel_ids_by_name.try_emplace(QualifiedName(room_name, panel_name),
                                                            static_cast<int>(world.panels.size()));
  if (added) {
    Panel panel;
    panel.id = entry->second;
    panel.room = GetOrCreateRoom(world, room_name);
    panel.name = panel_name;
    world.panels.push_back(std::move(panel));
  }
  return entry->second;
}

int GetOrCreatePanelDoor(WorldData& world, const std::string& room_name,
                         const std::string& panel_door_name) {
  auto [entry, added] = world.panel_door_ids_by_name.try_emplace(
      QualifiedName(room_name, panel_door_name), static_cast<int>(world.panel_doors.size()));
  if (added) {
    PanelDoor panel_door;
    panel_door.room = GetOrCreateRoom(world, room_name);
    panel_door.name = panel_door_name;
    world.panel_doors.push_back(std::move(panel_door));
  }
  return entry->second;
}

int GetOrCreateArea(WorldData& world, const std::string& area_name) {
  auto [entry, added] =
      world.area_ids_by_name.try_emplace(area_name, static_cast<int>(world.areas.size()));
  if (added) {
    if (world.area_data_complete) world.missing_area_names.insert(area_name);
    Area area;
    area.id = entry->second;
    area.name = area_name;
    world.areas.push_back(std::move(area));
  }
  return entry->second;
}

PanelColor ParsePanelColor(const std::string& word) {
  static const std::array<std::pair<const char*, PanelColor>, 9> kColors = {{
      {"black", PanelColor::Black},
      {"red", PanelColor::Red},
      {"blue", PanelColor::Blue},
      {"yellow", PanelColor::Yellow},
      {"green", PanelColor::Green},
      {"orange", PanelColor::Orange},
      {"purple", PanelColor::Purple},
      {"brown", PanelColor::Brown},
      {"gray", PanelColor::Gray},
  }};
  for (const auto& [name, color] : kColors) {
    if (word == name) return color;
  }
  WriteLog("Invalid color: " + word);
  return PanelColor::None;
}
