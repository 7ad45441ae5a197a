// The registry: every record of the world is created here, at the first mention of its name.

#include <array>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game_data/world_loader.h"
#include "util/log.h"

namespace {

// The form WorldDoorId expects as its key, so "Hub" and "Exit" are found as "Hub - Exit".
std::string QualifiedName(const std::string& room_name, const std::string& name) {
  return room_name + " - " + name;
}

}  // namespace

// An id is the record's index in its list: with 4 rooms present, a new name gets 4 and is pushed
// to position 4. Records must therefore never be removed or reordered. Creating one can move the
// list, so callers should hold ids, not references, across these calls.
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

namespace {

// A door, panel or panel door, under its qualified name.
template <typename Record>
int GetOrCreateInRoom(WorldData& world, std::map<std::string, int>& ids_by_name,
                      std::vector<Record>& records, const std::string& room_name,
                      const std::string& name) {
  // The name is claimed before the record exists, so the push below has to follow before anything
  // else adds to the same list.
  auto [entry, added] =
      ids_by_name.try_emplace(QualifiedName(room_name, name), static_cast<int>(records.size()));
  if (added) {
    Record record;
    // Of the three record kinds, only a panel is given its own id, which ReadMapAreas copies into
    // the location's panel list.
    if constexpr (std::is_same_v<Record, Panel>) record.id = entry->second;
    // May create the room, which grows world.rooms but not records, so the id claimed above still
    // matches.
    record.room = GetOrCreateRoom(world, room_name);
    record.name = name;
    records.push_back(std::move(record));
  }
  return entry->second;
}

}  // namespace

int GetOrCreateDoor(WorldData& world, const std::string& room_name, const std::string& door_name) {
  return GetOrCreateInRoom(world, world.door_ids_by_name, world.doors, room_name, door_name);
}

int GetOrCreatePanel(WorldData& world, const std::string& room_name,
                     const std::string& panel_name) {
  return GetOrCreateInRoom(world, world.panel_ids_by_name, world.panels, room_name, panel_name);
}

int GetOrCreatePanelDoor(WorldData& world, const std::string& room_name,
                         const std::string& panel_door_name) {
  return GetOrCreateInRoom(world, world.panel_door_ids_by_name, world.panel_doors, room_name,
                           panel_door_name);
}

int GetOrCreateArea(WorldData& world, const std::string& area_name) {
  auto [entry, added] =
      world.area_ids_by_name.try_emplace(area_name, static_cast<int>(world.areas.size()));
  if (added) {
    // Only a first mention gets here, and only once ReadMapAreas has set the flag; later mentions
    // find the record and report nothing.
    if (world.area_data_complete) world.missing_area_names.insert(area_name);
    Area area;
    area.id = entry->second;
    area.name = area_name;
    world.areas.push_back(std::move(area));
  }
  return entry->second;
}

// The match is exact and case-sensitive: "red" gives Red, while "Red" or an empty word is logged
// and gives None, so the caller carries on with a value instead of an exception.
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
