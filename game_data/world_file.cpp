// The world file (LL1.yaml): one visit per room, reading its entrances, panels, doors, panel doors,
// paintings, sunwarps and progressive items in that order. Files of both of the game's formats
// load: the newer one adds panel doors, static paintings and painting display names, and writes a
// progressive item's doors and panel doors as two lists of a mapping.
//
// Records live in lists that the registry grows, so everything here holds ids and re-indexes
// after each registry call. Beware `list[id].field.push_back(GetOrCreate...(...))`: the list
// element is fetched before the argument runs, and the argument may move the list.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_data/identifier_file.h"
#include "game_data/world_loader.h"
#include "util/log.h"

namespace {

// The values of a mapping under a fixed set of keys, found in one pass over its entries. The
// library's own lookup compares, copying, every entry's key on each call, and a load asks tens of
// thousands. Matching is the library's: only scalar keys, the first equal one wins. A null or a
// sequence has none of the keys; a scalar throws the library's subscript error.
class KeyedValues {
 public:
  KeyedValues(const YAML::Node& node, std::initializer_list<std::string_view> keys) {
    if (keys.size() > slots_.size()) throw std::logic_error("too many keys");
    for (std::string_view key : keys) slots_[count_++].key = key;
    if (!node.IsMap()) {
      (void)std::as_const(node)[std::string(*keys.begin())];
      return;
    }
    size_t missing = count_;
    for (const auto& entry : node) {
      if (!entry.first.IsScalar()) continue;
      const std::string& key = entry.first.Scalar();
      for (size_t i = 0; i < count_; ++i) {
        if (!slots_[i].value && slots_[i].key == key) {
          slots_[i].value.emplace(entry.second);
          --missing;
          break;
        }
      }
      if (missing == 0) break;
    }
  }

  // The value under `key`, or null when the mapping lacks it.
  const YAML::Node* Get(std::string_view key) const {
    for (size_t i = 0; i < count_; ++i) {
      if (slots_[i].key == key) return slots_[i].value ? &*slots_[i].value : nullptr;
    }
    throw std::logic_error("key not asked for: " + std::string(key));
  }

 private:
  struct Slot {
    std::string_view key;
    std::optional<YAML::Node> value;  // a Node is never assigned: that writes into its node
  };
  std::array<Slot, 10> slots_;
  size_t count_ = 0;
};

// A flag key counts only when it is present and true.
bool IsTrue(const YAML::Node* flag) { return flag != nullptr && flag->as<bool>(); }

// A door or panel reference: {`key`: name, room: name (default: the room being read)}.
std::string ReferenceRoom(const YAML::Node& reference, const std::string& default_room) {
  const YAML::Node room = reference["room"];
  return room ? room.as<std::string>() : default_room;
}

int ReadDoorReference(WorldData& world, const YAML::Node& reference,
                      const std::string& default_room) {
  std::string door = reference["door"].as<std::string>();
  return GetOrCreateDoor(world, ReferenceRoom(reference, default_room), door);
}

int ReadPanelReference(WorldData& world, const YAML::Node& reference,
                       const std::string& default_room) {
  std::string panel = reference["panel"].as<std::string>();
  return GetOrCreatePanel(world, ReferenceRoom(reference, default_room), panel);
}

// A panel that the file defines twice (the YAML library keeps both of two equal keys) gathers
// the requirements of both definitions.
void Append(std::vector<int>& list, const std::vector<int>& ids) {
  list.insert(list.end(), ids.begin(), ids.end());
}

// A requirement written as one reference mapping or as a sequence of them.
template <typename ReadReference>
std::vector<int> ReadReferences(const YAML::Node& value, ReadReference read) {
  std::vector<int> ids;
  if (value.IsMap()) {
    ids.push_back(read(value));
  } else {
    for (const YAML::Node& element : value) ids.push_back(read(element));
  }
  return ids;
}

void ReadEntrances(WorldData& world, int destination, const YAML::Node& entrances) {
  for (const auto& entrance : entrances) {
    const std::string source_name = entrance.first.as<std::string>();
    const int source = GetOrCreateRoom(world, source_name);
    const YAML::Node& value = entrance.second;
    if (value.IsScalar()) {
      RoomExit exit;
      exit.destination_room = destination;
      world.rooms[source].exits.push_back(exit);
    } else if (value.IsSequence()) {
      for (const YAML::Node& description : value) {
        ParseEntrance(world, description, source, destination);
      }
    } else if (value.IsMap()) {
      ParseEntrance(world, value, source, destination);
    } else {
      std::cout << "Error reading game data: the entrance of " << world.rooms[destination].name
                << " from " << source_name
                << " is neither a scalar, a sequence nor a mapping; it is skipped" << std::endl;
    }
  }
}

void ReadPanels(WorldData& world, const IdentifierFile& ids, int room_id,
                const YAML::Node& panels) {
  const std::string room_name = world.rooms[room_id].name;
  for (const auto& entry : panels) {
    const std::string panel_name = entry.first.as<std::string>();
    const int panel_id = GetOrCreatePanel(world, room_name, panel_name);
    world.rooms[room_id].panels.push_back(panel_id);
    const KeyedValues keys(entry.second,
                           {"colors", "required_room", "required_door", "required_panel", "check",
                            "achievement", "hunt", "exclude_reduce", "non_counting"});

    if (const YAML::Node* colors = keys.Get("colors")) {
      std::vector<PanelColor>& list = world.panels[panel_id].colors;
      if (colors->IsScalar()) {
        list.push_back(ParsePanelColor(colors->as<std::string>()));
      } else {
        for (const YAML::Node& color : *colors) {
          list.push_back(ParsePanelColor(color.as<std::string>()));
        }
      }
    }
    if (const YAML::Node* rooms = keys.Get("required_room")) {
      std::vector<int> room_ids;
      if (rooms->IsScalar()) {
        room_ids.push_back(GetOrCreateRoom(world, rooms->as<std::string>()));
      } else {
        for (const YAML::Node& room : *rooms) {
          room_ids.push_back(GetOrCreateRoom(world, room.as<std::string>()));
        }
      }
      Append(world.panels[panel_id].required_rooms, room_ids);
    }
    if (const YAML::Node* doors = keys.Get("required_door")) {
      std::vector<int> door_ids = ReadReferences(*doors, [&](const YAML::Node& door) {
        return ReadDoorReference(world, door, room_name);
      });
      Append(world.panels[panel_id].required_doors, door_ids);
    }
    if (const YAML::Node* required = keys.Get("required_panel")) {
      std::vector<int> panel_ids = ReadReferences(*required, [&](const YAML::Node& panel) {
        return ReadPanelReference(world, panel, room_name);
      });
      Append(world.panels[panel_id].required_panels, panel_ids);
    }

    Panel& panel = world.panels[panel_id];
    if (const YAML::Node* check = keys.Get("check")) panel.check = check->as<bool>();
    if (const YAML::Node* achievement = keys.Get("achievement")) {
      panel.achievement = true;
      panel.achievement_name = achievement->as<std::string>();
      world.achievement_panels.push_back(panel_id);
    }
    if (const YAML::Node* hunt = keys.Get("hunt")) panel.hunt = hunt->as<bool>();
    if (const YAML::Node* exclude = keys.Get("exclude_reduce")) {
      panel.exclude_reduce = exclude->as<bool>();
    }
    if (const YAML::Node* non_counting = keys.Get("non_counting")) {
      panel.non_counting = non_counting->as<bool>();
    }
    panel.location_id = ids.PanelLocationId(room_name, panel_name);
  }
}

void ReadDoors(WorldData& world, const IdentifierFile& ids, int room_id, const YAML::Node& doors) {
  const std::string room_name = world.rooms[room_id].name;
  for (const auto& entry : doors) {
    const std::string door_name = entry.first.as<std::string>();
    const int door_id = GetOrCreateDoor(world, room_name, door_name);
    world.defined_doors.push_back(door_id);
    const KeyedValues keys(
        entry.second, {"panels", "skip_location", "skip_item", "event", "item_name", "door_group",
                       "group", "location_name", "include_reduce"});

    std::vector<std::string> panel_names;
    std::vector<int> panel_ids;
    bool has_panels_from_other_rooms = false;
    if (const YAML::Node* panels = keys.Get("panels")) {
      for (const YAML::Node& panel : *panels) {
        if (panel.IsScalar()) {
          panel_names.push_back(panel.as<std::string>());
          panel_ids.push_back(GetOrCreatePanel(world, room_name, panel_names.back()));
        } else {
          panel_names.push_back(panel["panel"].as<std::string>());
          panel_ids.push_back(
              GetOrCreatePanel(world, panel["room"].as<std::string>(), panel_names.back()));
          // Set by any mapping, even one that names this very room.
          has_panels_from_other_rooms = true;
        }
      }
    }

    // No registry call below this point, so the reference stays good.
    Door& door = world.doors[door_id];
    Append(door.panels, panel_ids);

    const YAML::Node* skip_location = keys.Get("skip_location");
    const YAML::Node* skip_item = keys.Get("skip_item");
    const YAML::Node* event = keys.Get("event");
    if (skip_location) door.skip_location = skip_location->as<bool>();
    if (skip_item) door.skip_item = skip_item->as<bool>();
    if (event) door.skip_location = door.skip_item = door.is_event = event->as<bool>();
    // Whether the keys are present decides the derived names and the id lookups, whatever their
    // values: a door with `skip_item: false` still gets no item name of its own.
    const bool has_item = !skip_item && !event;
    const bool has_location = !skip_location && !event;

    if (const YAML::Node* item_name = keys.Get("item_name")) {
      door.item_name = item_name->as<std::string>();
    } else if (has_item) {
      door.item_name = room_name + " - " + door_name;
    }
    if (has_item) door.item_id = ids.DoorItemId(room_name, door_name);

    // The game's own files name the group `door_group`; `group` is read where that is absent.
    const YAML::Node* door_group = keys.Get("door_group");
    if (const YAML::Node* group = door_group ? door_group : keys.Get("group")) {
      door.group_name = group->as<std::string>();
      door.group_item_id = ids.DoorGroupItemId(door.group_name);
    }

    if (const YAML::Node* explicit_name = keys.Get("location_name")) {
      door.location_name = explicit_name->as<std::string>();
    } else if (has_location) {
      if (has_panels_from_other_rooms) {
        WriteLog(room_name + " - " + door_name +
                 " has panels from other rooms but does not have an explicit location name and "
                 "is not marked skip_location or event");
      }
      std::string location_name = room_name + " - ";
      for (size_t i = 0; i < panel_names.size(); ++i) {
        if (i > 0) location_name += ", ";
        location_name += panel_names[i];
      }
      door.location_name = std::move(location_name);
    }
    if (has_location) door.location_id = ids.DoorLocationId(room_name, door_name);

    if (const YAML::Node* include_reduce = keys.Get("include_reduce")) {
      door.exclude_reduce = !include_reduce->as<bool>();
    }

    static const std::string kSunwarpSuffix = " Sunwarp";
    if (door_name.ends_with(kSunwarpSuffix)) {
      door.type = DoorType::Sunwarp;
      world.sunwarp_doors.push_back(door_id);
    } else if (door.item_name == "Pilgrim Room - Sun Painting") {
      door.type = DoorType::SunPainting;
    }
  }
}

void ReadPaintings(WorldData& world, int room_id, const YAML::Node& paintings) {
  const std::string room_name = world.rooms[room_id].name;
  for (const YAML::Node& definition : paintings) {
    Painting painting;
    painting.id = definition["id"].as<std::string>();
    world.painting_rooms[painting.id] = room_id;
    if (const YAML::Node display_name = definition["display_name"]) {
      world.painting_display_names[painting.id] = display_name.as<std::string>();
    }
    const YAML::Node exit_only = definition["exit_only"];
    if (exit_only && exit_only.as<bool>()) continue;
    if (const YAML::Node door = definition["required_door"]) {
      painting.required_door = ReadDoorReference(world, door, room_name);
    }
    world.rooms[room_id].paintings.push_back(std::move(painting));
  }
}

void ReadSunwarps(WorldData& world, int room_id, const YAML::Node& sunwarps) {
  for (const YAML::Node& sunwarp : sunwarps) {
    const int dots = sunwarp["dots"].as<int>();
    const bool exit = sunwarp["direction"].as<std::string>() == "exit";
    // Wide arithmetic: a dots number far outside 1 to 6 must not overflow.
    const int index = static_cast<int>(int64_t{dots} - 1 + (exit ? 6 : 0));
    world.rooms[room_id].sunwarps.push_back(index);
    world.sunwarp_rooms[index] = room_id;
  }
}

// Panel doors of R: each names the panels it covers, and every panel learns its panel door here,
// whichever of the two the file defines first.
void ReadPanelDoors(WorldData& world, const IdentifierFile& ids, int room_id,
                    const YAML::Node& panel_doors) {
  const std::string room_name = world.rooms[room_id].name;
  for (const auto& entry : panel_doors) {
    const std::string name = entry.first.as<std::string>();
    const int panel_door_id = GetOrCreatePanelDoor(world, room_name, name);
    const KeyedValues keys(entry.second, {"panels", "item_name", "panel_group"});
    const YAML::Node* panels = keys.Get("panels");
    if (panels == nullptr) {
      throw YAML::RepresentationException(
          entry.second.Mark(), "the panel door " + room_name + " - " + name + " lists no panels");
    }

    // The derived item name: "Room - P1, P2" for each room in order of first mention, joined
    // by " and ".
    std::vector<std::pair<std::string, std::string>> names_by_room;
    int panel_count = 0;
    for (const YAML::Node& element : *panels) {
      const std::string panel_room =
          element.IsScalar() ? room_name : ReferenceRoom(element, room_name);
      const std::string panel_name =
          element.IsScalar() ? element.as<std::string>() : element["panel"].as<std::string>();
      const int panel_id = GetOrCreatePanel(world, panel_room, panel_name);
      ++panel_count;
      auto group = std::find_if(names_by_room.begin(), names_by_room.end(),
                                [&](const auto& names) { return names.first == panel_room; });
      if (group == names_by_room.end()) {
        names_by_room.emplace_back(panel_room, panel_name);
      } else {
        group->second += ", " + panel_name;
      }

      std::vector<int>& covered = world.panel_doors[panel_door_id].panels;
      if (std::find(covered.begin(), covered.end(), panel_id) != covered.end()) continue;
      covered.push_back(panel_id);
      world.panels[panel_id].panel_doors.push_back(panel_door_id);
    }

    PanelDoor& panel_door = world.panel_doors[panel_door_id];
    if (const YAML::Node* item_name = keys.Get("item_name")) {
      panel_door.item_name = item_name->as<std::string>();
    } else {
      std::string derived;
      for (const auto& [panel_room, names] : names_by_room) {
        if (!derived.empty()) derived += " and ";
        derived += panel_room + " - " + names;
      }
      panel_door.item_name = derived + (panel_count == 1 ? " (Panel)" : " (Panels)");
    }
    panel_door.item_id = ids.PanelDoorItemId(room_name, name);
    if (const YAML::Node* group = keys.Get("panel_group")) {
      panel_door.group_name = group->as<std::string>();
      panel_door.group_item_id = ids.PanelGroupItemId(panel_door.group_name);
    }
  }
}

// One list of a progressive item: what its copies open, in order, counted from 1. An element is
// a name in R or {room, `key`}.
template <typename AddStep>
void ReadProgressionList(const YAML::Node& list, const std::string& room_name, const char* key,
                         AddStep add_step) {
  int quantity = 0;
  for (const YAML::Node& element : list) {
    if (element.IsScalar()) {
      add_step(room_name, element.as<std::string>(), ++quantity);
    } else {
      add_step(element["room"].as<std::string>(), element[key].as<std::string>(), ++quantity);
    }
  }
}

// A progressive item is a list of doors, or a mapping with a list of `doors` and one of
// `panel_doors`.
void ReadProgression(WorldData& world, const IdentifierFile& ids, int room_id,
                     const YAML::Node& progression) {
  const std::string room_name = world.rooms[room_id].name;
  for (const auto& entry : progression) {
    const std::string item_name = entry.first.as<std::string>();
    const int item_id = ids.ProgressiveItemId(item_name);
    auto add_door = [&](const std::string& room, const std::string& door, int quantity) {
      const int door_id = GetOrCreateDoor(world, room, door);
      world.doors[door_id].progressives.push_back({item_name, item_id, quantity});
    };
    if (!entry.second.IsMap()) {
      ReadProgressionList(entry.second, room_name, "door", add_door);
      continue;
    }
    const KeyedValues lists(entry.second, {"doors", "panel_doors"});
    if (const YAML::Node* doors = lists.Get("doors")) {
      ReadProgressionList(*doors, room_name, "door", add_door);
    }
    if (const YAML::Node* panel_doors = lists.Get("panel_doors")) {
      ReadProgressionList(
          *panel_doors, room_name, "panel_door",
          [&](const std::string& room, const std::string& panel_door, int quantity) {
            const int panel_door_id = GetOrCreatePanelDoor(world, room, panel_door);
            world.panel_doors[panel_door_id].progressives.push_back({item_name, item_id, quantity});
          });
    }
  }
}

}  // namespace

void ParseEntrance(WorldData& world, const YAML::Node& description, int source, int destination) {
  RoomExit exit;
  exit.destination_room = destination;
  const KeyedValues keys(description,
                         {"door", "room", "warp", "sunwarp", "static_painting", "painting"});
  if (const YAML::Node* door = keys.Get("door")) {
    const YAML::Node* room = keys.Get("room");
    std::string door_name = door->as<std::string>();
    std::string room_name = room ? room->as<std::string>() : world.rooms[destination].name;
    exit.door = GetOrCreateDoor(world, room_name, door_name);
  }
  const bool warp = IsTrue(keys.Get("warp"));
  const bool sunwarp = IsTrue(keys.Get("sunwarp"));
  const bool static_painting = IsTrue(keys.Get("static_painting"));
  const bool painting = IsTrue(keys.Get("painting"));
  if (warp) {
    exit.type = EntranceType::Warp;
  } else if (sunwarp) {
    exit.type = EntranceType::Sunwarp;
  } else if (static_painting) {
    exit.type = EntranceType::StaticPainting;
  } else if (painting) {
    exit.type = EntranceType::Painting;
  }
  if (world.rooms[source].name == "Crossroads" && world.rooms[destination].name == "Roof") {
    exit.type = EntranceType::CrossroadsRoofAccess;
  }
  world.rooms[source].exits.push_back(exit);
}

void ReadRoom(WorldData& world, const IdentifierFile& ids, int room_id, const YAML::Node& room) {
  const KeyedValues keys(room, {"entrances", "panels", "doors", "panel_doors", "paintings",
                                "sunwarps", "progression"});
  if (const YAML::Node* entrances = keys.Get("entrances")) {
    ReadEntrances(world, room_id, *entrances);
  }
  if (const YAML::Node* panels = keys.Get("panels")) ReadPanels(world, ids, room_id, *panels);
  if (const YAML::Node* doors = keys.Get("doors")) ReadDoors(world, ids, room_id, *doors);
  if (const YAML::Node* panel_doors = keys.Get("panel_doors")) {
    ReadPanelDoors(world, ids, room_id, *panel_doors);
  }
  if (const YAML::Node* paintings = keys.Get("paintings")) {
    ReadPaintings(world, room_id, *paintings);
  }
  if (const YAML::Node* sunwarps = keys.Get("sunwarps")) ReadSunwarps(world, room_id, *sunwarps);
  if (const YAML::Node* progression = keys.Get("progression")) {
    ReadProgression(world, ids, room_id, *progression);
  }
}
