#include "reachability/reachability_calculator.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "util/log.h"

namespace {

using namespace std::string_view_literals;

constexpr size_t kFirstExitRoom = 256;

// A world without one of the places the traversal knows by name is a broken data file; it is
// logged once per name and process rather than on every computation.
void ReportMissingPlace(std::string_view kind, std::string_view name) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> reported;
  std::string line = "Reachability: the world has no " + std::string(kind) + " \"" +
                     std::string(name) + "\"; whatever needs it stays out of reach";
  {
    std::lock_guard lock(mutex);
    if (!reported.insert(line).second) return;
  }
  WriteLog(std::move(line));
}

int FindId(const std::map<std::string, int>& ids, std::string_view kind, std::string_view name) {
  auto it = ids.find(std::string(name));
  if (it != ids.end()) return it->second;
  ReportMissingPlace(kind, name);
  return -1;
}

// Panels mode: a panel door's panels need its group's item when groups are on and it has one,
// otherwise a progressive item of which it is a step (or its own item: of a progressive panel
// door's two items only one is ever in the pool), otherwise its own item. `has` answers for one
// item and quantity.
template <typename Has>
bool HasPanelDoorItemBy(const PanelDoor& panel_door, bool grouped, Has&& has) {
  if (grouped && !panel_door.group_name.empty()) return has(panel_door.group_item_id, 1);
  for (const ProgressionItem& progressive : panel_door.progressives) {
    if (has(progressive.item_id, progressive.quantity)) return true;
  }
  return has(panel_door.item_id, 1);
}

// Whether the world marks the painting passages that stay when paintings are shuffled; worlds
// of the older format know only one kind of painting passage.
bool HasStaticPaintings(const WorldData& world) {
  for (const Room& room : world.rooms) {
    for (const RoomExit& exit : room.exits) {
      if (exit.type == EntranceType::StaticPainting) return true;
    }
  }
  return false;
}

// The rooms of the six sunwarps' two ends as the slot has them: the world's own pairs, or the
// shuffled ones. A sunwarp end the world lacks leaves its room at -1, and the pilgrimage cannot
// be walked.
void ReadPilgrimageSunwarps(const WorldData& world, ReachabilityInputs& inputs) {
  auto room_of = [&](int sunwarp_index) {
    auto it = world.sunwarp_rooms.find(sunwarp_index);
    return it == world.sunwarp_rooms.end() ? -1 : it->second;
  };
  if (inputs.sunwarp_shuffle) {
    for (const auto& [entrance, pair] : inputs.sunwarp_mapping) {
      if (pair.dots < 1 || pair.dots > 6) continue;
      inputs.sunwarp_entrance_rooms[pair.dots - 1] = room_of(entrance);
      inputs.sunwarp_exit_rooms[pair.dots - 1] = room_of(pair.exit_index);
    }
    return;
  }
  for (int i = 0; i < 6; ++i) {
    inputs.sunwarp_entrance_rooms[i] = room_of(i);
    inputs.sunwarp_exit_rooms[i] = room_of(i + 6);
    if (inputs.sunwarp_entrance_rooms[i] < 0) {
      ReportMissingPlace("sunwarp", std::to_string(i + 1) + "-dot entrance");
    }
    if (inputs.sunwarp_exit_rooms[i] < 0) {
      ReportMissingPlace("sunwarp", std::to_string(i + 1) + "-dot exit");
    }
  }
}

}  // namespace

ReachabilityInputs ReachabilityInputs::From(const WorldData& world, const SlotSnapshot& slot) {
  ReachabilityInputs inputs;
  inputs.world = &world;

  const SlotOptions& options = slot.options();
  inputs.doors = options.door_options;
  inputs.color_shuffle = options.color_shuffle;
  inputs.painting_shuffle = options.painting_shuffle;
  if (inputs.painting_shuffle) inputs.painting_mapping = slot.PaintingMapping();
  inputs.sunwarp_shuffle = options.sunwarp_shuffle;
  if (inputs.sunwarp_shuffle) inputs.sunwarp_mapping = slot.SunwarpMappings();
  inputs.sunwarp_access = options.sunwarp_access;
  inputs.early_color_hallways = options.early_color_hallways;
  inputs.pilgrimage_enabled = options.pilgrimage_enabled;
  inputs.pilgrimage_allows_roof_access = options.pilgrimage_allows_roof_access;
  inputs.pilgrimage_allows_paintings = options.pilgrimage_allows_paintings;
  inputs.mastery_requirement = options.mastery_requirement;
  inputs.level_2_requirement = options.level_2_requirement;
  inputs.inventory = slot.Inventory();
  inputs.ReadItemDependents();

  const auto& rooms = world.room_ids_by_name;
  inputs.menu_room = FindId(rooms, "room", "Menu");
  inputs.starting_room = FindId(rooms, "room", "Starting Room");
  inputs.pilgrim_antechamber_room = FindId(rooms, "room", "Pilgrim Antechamber");
  if (inputs.early_color_hallways) {
    inputs.color_hallways_room = FindId(rooms, "room", "Color Hallways");
    inputs.color_hallways_passage =
        HasStaticPaintings(world) ? EntranceType::StaticPainting : EntranceType::Painting;
  }
  inputs.sun_painting_door =
      FindId(world.door_ids_by_name, "door", "Pilgrim Antechamber - Sun Painting");
  if (inputs.pilgrimage_enabled) ReadPilgrimageSunwarps(world, inputs);
  return inputs;
}

void ReachabilityInputs::ReadItemDependents() {
  colors_held.fill(false);
  if (color_shuffle) {
    for (const auto& [color, item_id] : world->color_item_ids) {
      auto index = static_cast<size_t>(color);
      if (index < colors_held.size()) colors_held[index] = Has(item_id, 1);
    }
  }
  panel_door_items_held.clear();
  if (doors.mode == DoorMode::Panels) {
    panel_door_items_held.reserve(world->panel_doors.size());
    for (const PanelDoor& panel_door : world->panel_doors) {
      panel_door_items_held.push_back(
          HasPanelDoorItemBy(panel_door, doors.grouped,
                             [&](int item_id, int quantity) { return Has(item_id, quantity); }));
    }
  }
}

int ReachabilityInputs::HeldCopies(int item_id) const {
  auto it = std::lower_bound(inventory.begin(), inventory.end(), int64_t{item_id},
                             [](const auto& entry, int64_t id) { return entry.first < id; });
  return it != inventory.end() && it->first == item_id ? it->second : 0;
}

bool ReachabilityInputs::Has(int item_id, int quantity) const {
  const int copies = HeldCopies(item_id) + (item_id == trial_item && item_id >= 0 ? 1 : 0);
  return copies > 0 && copies >= quantity;
}

void ReachabilityInputs::SetTrialItem(int item_id) {
  trial_item = item_id;
  ReadItemDependents();
}

ReachabilityCalculator::ReachabilityCalculator(const ReachabilityInputs& computation,
                                               bool note_arrivals)
    : inputs(computation),
      world(*computation.world),
      start_room(computation.menu_room),
      pilgrimage(false),
      parent(nullptr),
      reachable_rooms(world.rooms.size()),
      solveable_panels(world.panels.size()),
      door_decisions(world.doors.size()),
      arrivals(note_arrivals ? world.rooms.size() : 0) {}

ReachabilityCalculator::ReachabilityCalculator(int start, int target,
                                               ReachabilityCalculator* main_run)
    : inputs(main_run->inputs),
      world(main_run->world),
      start_room(start),
      pilgrimage(true),
      parent(main_run),
      target_room(target),
      reachable_rooms(world.rooms.size()) {}

bool ReachabilityCalculator::Has(int item_id, int quantity) {
  const bool held = inputs.Has(item_id, quantity);
  if (!held && missing_items != nullptr && item_id >= 0) missing_items->push_back(item_id);
  return held;
}

bool ReachabilityCalculator::HasPanelDoorItem(const PanelDoor& panel_door) {
  return HasPanelDoorItemBy(panel_door, inputs.doors.grouped,
                            [&](int item_id, int quantity) { return Has(item_id, quantity); });
}

bool ReachabilityCalculator::IsLocationInReach(const AreaLocation& location) const {
  if (!IsRoomReachable(location.room)) return false;
  for (int panel_id : location.panels) {
    if (!IsPanelSolveable(panel_id)) return false;
  }
  return true;
}

std::vector<RoomExit> ReachabilityCalculator::ExitsOf(int room_id) const {
  std::vector<RoomExit> exits;
  std::vector<int> panels;
  if (room_id >= 0 && static_cast<size_t>(room_id) < world.rooms.size()) {
    OfferRoom(room_id, exits, panels);
  }
  return exits;
}

void ReachabilityCalculator::AddSolveablePanel(int panel_id) {
  solveable_panels[panel_id] = 1;
  if (!world.panels[panel_id].non_counting) ++counting_panels;
}

void ReachabilityCalculator::Run() {
  if (start_room < 0) return;
  if (arrivals.empty()) {
    Traverse<false>();
  } else {
    Traverse<true>();
  }
}

template <bool kNoteArrivals>
void ReachabilityCalculator::Traverse() {
  std::vector<RoomExit> exits{RoomExit{start_room, std::nullopt, EntranceType::Normal}};
  std::vector<int> panels;
  std::vector<RoomExit> next_exits;
  std::vector<int> next_panels;
  // Room enough for what a pass or two offers, so that the lists seldom grow.
  exits.reserve(kFirstExitRoom);
  next_exits.reserve(kFirstExitRoom);
  // A run that notes how it reaches each room keeps, beside each waiting exit, the room it leads
  // out of (-1 for the way into the start room).
  std::vector<int> from_rooms;
  std::vector<int> next_from_rooms;
  if constexpr (kNoteArrivals) {
    from_rooms.reserve(kFirstExitRoom);
    next_from_rooms.reserve(kFirstExitRoom);
    from_rooms.push_back(-1);
  }

  bool changed = true;
  while (changed) {
    changed = false;
    next_exits.clear();
    next_panels.clear();
    if constexpr (kNoteArrivals) next_from_rooms.clear();

    for (int panel_id : panels) {
      if (solveable_panels[panel_id]) continue;
      switch (EvaluatePanel(panel_id)) {
        case Decision::Yes:
          AddSolveablePanel(panel_id);
          changed = true;
          break;
        case Decision::Maybe:
          next_panels.push_back(panel_id);
          break;
        case Decision::No:
          break;
      }
    }

    for (size_t i = 0; i < exits.size(); ++i) {
      const RoomExit& exit = exits[i];
      if (reachable_rooms[exit.destination_room]) continue;
      switch (EvaluateExit(exit)) {
        case Decision::Yes:
          reachable_rooms[exit.destination_room] = 1;
          changed = true;
          // A segment run is only asked whether it got to its target.
          if (exit.destination_room == target_room) return;
          if constexpr (kNoteArrivals) arrivals[exit.destination_room] = {from_rooms[i], exit};
          OfferRoom(exit.destination_room, next_exits, next_panels);
          if constexpr (kNoteArrivals) {
            next_from_rooms.resize(next_exits.size(), exit.destination_room);
          }
          break;
        case Decision::Maybe:
          next_exits.push_back(exit);
          if constexpr (kNoteArrivals) next_from_rooms.push_back(from_rooms[i]);
          break;
        case Decision::No:
          break;
      }
    }

    std::swap(exits, next_exits);
    std::swap(panels, next_panels);
    if constexpr (kNoteArrivals) std::swap(from_rooms, next_from_rooms);
  }
}

void ReachabilityCalculator::OfferRoom(int room_id, std::vector<RoomExit>& next_exits,
                                       std::vector<int>& next_panels) const {
  const Room& room = world.rooms[room_id];

  for (const RoomExit& exit : room.exits) {
    if (exit.type == EntranceType::Painting && inputs.painting_shuffle) continue;
    if (exit.type == EntranceType::Sunwarp && inputs.sunwarp_shuffle) continue;
    next_exits.push_back(exit);
  }

  // Shuffled paintings and sunwarps lead on as passages of their kind, so that a pilgrimage walk
  // treats them as it treats the world's own. A mapping entry naming a painting or sunwarp the
  // world lacks gives no passage.
  if (inputs.painting_shuffle) {
    for (const Painting& painting : room.paintings) {
      auto mapped = inputs.painting_mapping.find(painting.id);
      if (mapped == inputs.painting_mapping.end()) continue;
      auto destination = world.painting_rooms.find(mapped->second);
      if (destination == world.painting_rooms.end()) continue;
      next_exits.push_back({destination->second, painting.required_door, EntranceType::Painting});
    }
  }
  if (inputs.sunwarp_shuffle) {
    for (int sunwarp : room.sunwarps) {
      auto mapped = inputs.sunwarp_mapping.find(sunwarp);
      if (mapped == inputs.sunwarp_mapping.end()) continue;
      auto destination = world.sunwarp_rooms.find(mapped->second.exit_index);
      int dots = mapped->second.dots;
      if (destination == world.sunwarp_rooms.end() || dots < 1 ||
          static_cast<size_t>(dots) > world.sunwarp_doors.size()) {
        continue;
      }
      next_exits.push_back(
          {destination->second, world.sunwarp_doors[dots - 1], EntranceType::Sunwarp});
    }
  }

  if (room_id == inputs.starting_room && inputs.color_hallways_room >= 0) {
    next_exits.push_back({inputs.color_hallways_room, std::nullopt, inputs.color_hallways_passage});
  }
  if (inputs.pilgrim_antechamber_room >= 0) {
    if (inputs.pilgrimage_enabled && room_id == inputs.sunwarp_entrance_rooms[0]) {
      next_exits.push_back(
          {inputs.pilgrim_antechamber_room, std::nullopt, EntranceType::Pilgrimage});
    } else if (!inputs.pilgrimage_enabled && room_id == inputs.starting_room &&
               inputs.sun_painting_door >= 0) {
      next_exits.push_back(
          {inputs.pilgrim_antechamber_room, inputs.sun_painting_door, EntranceType::Painting});
    }
  }

  // A segment run's panels could never open anything (its doors are the main run's), so it
  // leaves them alone.
  if (!pilgrimage) next_panels.insert(next_panels.end(), room.panels.begin(), room.panels.end());
}

Decision ReachabilityCalculator::EvaluateExit(const RoomExit& exit) {
  if (exit.type == EntranceType::Pilgrimage) {
    if (pilgrimage || !inputs.pilgrimage_enabled) return Decision::No;
    if (inputs.sunwarp_access != kSunwarpAccessNormal) {
      for (int door_id : world.sunwarp_doors) {
        Decision decision = EvaluateDoor(door_id);
        if (decision != Decision::Yes) return decision;
      }
    }
    // Each sunwarp carries the pilgrim from its entrance to its exit; from there the pilgrim walks
    // to the next sunwarp's entrance. The last one leads to the antechamber instead.
    for (size_t part = 1; part < inputs.sunwarp_entrance_rooms.size(); ++part) {
      const int start = inputs.sunwarp_exit_rooms[part - 1];
      const int target = inputs.sunwarp_entrance_rooms[part];
      if (start < 0 || target < 0) return Decision::No;
      if (start == target) continue;  // the exit and the next entrance share a room
      ReachabilityCalculator walk(start, target, this);
      walk.Run();
      if (!walk.IsRoomReachable(target)) return Decision::Maybe;
    }
    return Decision::Yes;
  }

  if (pilgrimage) {
    switch (exit.type) {
      case EntranceType::Sunwarp:
      case EntranceType::Warp:
        return Decision::No;
      case EntranceType::CrossroadsRoofAccess:
        if (!inputs.pilgrimage_allows_roof_access) return Decision::No;
        break;
      case EntranceType::Painting:
      case EntranceType::StaticPainting:
        if (!inputs.pilgrimage_allows_paintings) return Decision::No;
        break;
      default:
        break;
    }
  }

  if (exit.type == EntranceType::Sunwarp) {
    if (inputs.sunwarp_access == kSunwarpAccessNormal) return Decision::Yes;
    if (inputs.sunwarp_access == kSunwarpAccessDisabled) return Decision::No;
  }

  if (exit.door) return EvaluateDoor(*exit.door);
  return Decision::Yes;
}

Decision ReachabilityCalculator::EvaluateDoor(int door_id) {
  if (parent != nullptr) return parent->EvaluateDoor(door_id);

  std::optional<Decision>& cached = door_decisions[door_id];
  if (cached) return *cached;
  Decision decision = DecideDoor(door_id);
  if (decision != Decision::Maybe) cached = decision;
  return decision;
}

DoorOpener ReachabilityCalculator::OpenerOf(int door_id) const {
  DoorOpener opener;
  if (door_id < 0 || static_cast<size_t>(door_id) >= door_decisions.size() ||
      door_decisions[door_id] != Decision::Yes) {
    return opener;
  }
  const Door& door = world.doors[door_id];
  auto opened_by = [&](int item_id, int copies) { opener = {item_id, copies}; };
  auto door_item = [&] {
    if (inputs.Has(door.item_id, 1)) return opened_by(door.item_id, 1);
    for (const ProgressionItem& progressive : door.progressives) {
      if (inputs.Has(progressive.item_id, progressive.quantity)) {
        return opened_by(progressive.item_id, std::max(progressive.quantity, 1));
      }
    }
  };
  if (!inputs.pilgrimage_enabled && door.type == DoorType::SunPainting) {
    opened_by(door.item_id, 1);
  } else if (door.type == DoorType::Sunwarp) {
    if (inputs.sunwarp_access == kSunwarpAccessUnlock) {
      opened_by(door.group_item_id, 1);
    } else if (inputs.sunwarp_access != kSunwarpAccessNormal) {
      door_item();
    }
  } else if (inputs.doors.mode == DoorMode::Doors && !door.skip_item) {
    if (!inputs.doors.grouped || door.group_name.empty()) {
      door_item();
    } else {
      opened_by(door.group_item_id, 1);
    }
  }
  return opener;
}

Decision ReachabilityCalculator::DecideDoor(int door_id) {
  const Door& door = world.doors[door_id];
  auto yes_if = [](bool condition) { return condition ? Decision::Yes : Decision::No; };

  if (!inputs.pilgrimage_enabled && door.type == DoorType::SunPainting) {
    return yes_if(Has(door.item_id, 1));
  }

  if (door.type == DoorType::Sunwarp) {
    switch (inputs.sunwarp_access) {
      case kSunwarpAccessNormal:
        return Decision::Yes;
      case kSunwarpAccessDisabled:
        return Decision::No;
      case kSunwarpAccessUnlock:
        return yes_if(Has(door.group_item_id, 1));
      default:
        // Individual and progressive, and any value the tracker does not know: the sunwarp's
        // own item or its progressive item, as an exit through it would ask.
        return yes_if(HasDoorItem(door));
    }
  }

  // Without doors of their own (no door shuffle, or panels mode), a door opens through its
  // panels alone, wherever the door itself is: each panel needs its own room and requirements.
  if (inputs.doors.mode != DoorMode::Doors || door.skip_item) {
    if (door.panels.empty()) return IsRoomReachable(door.room) ? Decision::Yes : Decision::Maybe;
    for (int panel_id : door.panels) {
      if (!solveable_panels[panel_id]) return Decision::Maybe;
    }
    return Decision::Yes;
  }

  if (!inputs.doors.grouped || door.group_name.empty()) return yes_if(HasDoorItem(door));
  return yes_if(Has(door.group_item_id, 1));
}

bool ReachabilityCalculator::HasDoorItem(const Door& door) {
  if (Has(door.item_id, 1)) return true;
  for (const ProgressionItem& progressive : door.progressives) {
    if (Has(progressive.item_id, progressive.quantity)) return true;
  }
  return false;
}

Decision ReachabilityCalculator::EvaluatePanel(int panel_id, std::vector<Blocker>* blockers) {
  const Panel& panel = world.panels[panel_id];
  auto report = [&](Blocker::Kind kind, int id, int needed = 0, int have = 0) {
    if (blockers != nullptr) blockers->push_back({kind, id, needed, have});
  };
  if (!IsRoomReachable(panel.room)) {
    report(Blocker::Kind::kRoom, panel.room);
    return Decision::Maybe;
  }

  // Panels mode locks the panels of panel doors, the counted ones included, behind an item.
  if (!inputs.panel_door_items_held.empty()) {
    for (int panel_door : panel.panel_doors) {
      if (!inputs.panel_door_items_held[panel_door]) {
        // Asked again only to note which items it lacks.
        if (missing_items != nullptr) HasPanelDoorItem(world.panel_doors[panel_door]);
        report(Blocker::Kind::kPanelDoor, panel_door);
        return Decision::No;
      }
    }
  }

  if (panel.name == "THE MASTER"sv) {
    int count = 0;
    for (int achievement : world.achievement_panels) {
      if (count >= inputs.mastery_requirement) break;
      if (solveable_panels[achievement]) ++count;
    }
    if (count >= inputs.mastery_requirement) return Decision::Yes;
    report(Blocker::Kind::kAchievements, -1, inputs.mastery_requirement, count);
    return Decision::Maybe;
  }

  if ((panel.name == "ANOTHER TRY"sv || panel.name == "LEVEL 2"sv) &&
      inputs.level_2_requirement > 1) {
    if (counting_panels >= inputs.level_2_requirement - 1) return Decision::Yes;
    report(Blocker::Kind::kCountingPanels, -1, inputs.level_2_requirement - 1, counting_panels);
    return Decision::Maybe;
  }

  bool rooms_missing = false;
  for (int room_id : panel.required_rooms) {
    if (!IsRoomReachable(room_id)) {
      if (blockers == nullptr) return Decision::Maybe;
      report(Blocker::Kind::kRoom, room_id);
      rooms_missing = true;
    }
  }
  if (rooms_missing) return Decision::Maybe;

  // The first door that fails decides; a report goes on to name the others.
  std::optional<Decision> door_decision;
  for (int door_id : panel.required_doors) {
    Decision decision = EvaluateDoor(door_id);
    if (decision == Decision::Yes) continue;
    // Behind an event door, or without doors of their own, the panel waits instead of being
    // dropped; it is never solved either way.
    if (decision == Decision::No &&
        (world.doors[door_id].is_event || inputs.doors.mode != DoorMode::Doors)) {
      decision = Decision::Maybe;
    }
    if (blockers == nullptr) return decision;
    report(Blocker::Kind::kDoor, door_id);
    if (!door_decision) door_decision = decision;
  }
  if (door_decision) return *door_decision;

  bool panels_missing = false;
  for (int required : panel.required_panels) {
    if (!solveable_panels[required]) {
      if (blockers == nullptr) return Decision::Maybe;
      report(Blocker::Kind::kPanel, required);
      panels_missing = true;
    }
  }
  if (panels_missing) return Decision::Maybe;

  if (!inputs.color_shuffle) return Decision::Yes;
  bool colors_missing = false;
  for (PanelColor color : panel.colors) {
    auto index = static_cast<size_t>(color);
    if (index >= inputs.colors_held.size() || !inputs.colors_held[index]) {
      if (missing_items != nullptr) {
        if (auto item = world.color_item_ids.find(color); item != world.color_item_ids.end()) {
          Has(item->second, 1);
        }
      }
      if (blockers == nullptr) return Decision::No;
      report(Blocker::Kind::kColor, static_cast<int>(color));
      colors_missing = true;
    }
  }
  return colors_missing ? Decision::No : Decision::Yes;
}
