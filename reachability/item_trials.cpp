/*
 * Finds which single extra items would bring locations into reach, by running the reachability
 * computation once as the base and once more per missing item. The constructor does all those
 * runs, and the trials stay unchanged after it. Explaining a location first looks for trials that
 * open it; only when there are none does it ask the base run what stops the location and put those
 * blockers into words. Explanations share the base run, the passage table and the kept answers
 * under one mutex, while ranking the next items reads only the finished trials and takes no lock.
 */
#include "reachability/item_trials.h"

#include <algorithm>
#include <map>

#include "game_data/world.h"

namespace {

// A long list of what stops a location is cut to this many, and says how many more there are.
constexpr size_t kMostNearest = 8;

const char* ColorName(PanelColor color) {
  // Indexed by the value of PanelColor, so the order here must follow the enum. Value 0 and values
  // past the end both read "a color".
  static const char* const kNames[] = {"a color", "Black",  "Red",    "Blue",  "Yellow",
                                       "Green",   "Orange", "Purple", "Brown", "Gray"};
  auto index = static_cast<size_t>(color);
  return index < std::size(kNames) ? kNames[index] : "a color";
}

// "2nd", "3rd", "11th", "22nd".
std::string Ordinal(int number) {
  const char* suffix = "th";
  // 11, 12 and 13 keep "th" in every hundred: 112 leaves 12 and gives "112th", while 122 leaves
  // 22, goes on to the last digit and gives "122nd".
  if (number % 100 < 11 || number % 100 > 13) {
    switch (number % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return std::to_string(number) + suffix;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Each server location id once, as the published result has it: when two areas list the same
// id, the later one's location decides.
std::vector<const AreaLocation*> DistinctLocations(const WorldData& world) {
  // The map also puts the result in ascending id order, which the constructor passes on to each
  // trial's opened_locations. The pointers lead into `world`, which must outlive them.
  std::map<int, const AreaLocation*> by_id;
  for (const Area& area : world.areas) {
    for (const AreaLocation& location : area.locations) by_id[location.location_id] = &location;
  }
  std::vector<const AreaLocation*> locations;
  locations.reserve(by_id.size());
  for (const auto& [id, location] : by_id) locations.push_back(location);
  return locations;
}

}  // namespace

std::string ItemCopyName(const WorldData& world, int item_id, int copy) {
  auto name = world.item_names.find(item_id);
  std::string text =
      name != world.item_names.end() ? name->second : "item " + std::to_string(item_id);
  if (copy > 1) text += " (" + Ordinal(copy) + ")";
  return text;
}

std::string LocationExplanation::Text() const {
  switch (verdict) {
    case Verdict::kUnknownLocation:
      return "Not a location of this world";
    case Verdict::kInReach:
      return "In reach";
    case Verdict::kAnyOne:
      return "Needs any one of: " + Join(items);
    case Verdict::kSeveral:
      if (nearest.empty()) return "Needs several items";
      return "Needs several items; the nearest: " + Join(nearest);
  }
  return {};
}

ItemTrials::ItemTrials(std::shared_ptr<const ReachabilityInputs> inputs)
    : inputs_(std::move(inputs)), base_(*inputs_) {
  std::vector<int> missing;
  // The recorder has to be in place before Run. It is taken away afterwards because `missing` is
  // local, while base_ lives on and is asked again by later explanations.
  base_.RecordMissingItems(&missing);
  base_.Run();
  base_.RecordMissingItems(nullptr);
  // unique drops only equal neighbours, so the sort must come first: 7, 3, 7 becomes 3, 7. It also
  // gives the trials their order by item id.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

  const WorldData& world = *inputs_->world;
  std::vector<const AreaLocation*> out_of_reach = DistinctLocations(world);
  // What the base run already reaches is dropped, so a trial lists only what its item adds.
  std::erase_if(out_of_reach,
                [&](const AreaLocation* location) { return base_.IsLocationInReach(*location); });

  ReachabilityInputs trial_inputs = *inputs_;
  trials_.reserve(missing.size());
  for (int item_id : missing) {
    ItemTrial trial;
    trial.item_id = item_id;
    // With one copy held the trial adds copy 2, which is named "(2nd)"; with none held it is copy
    // 1, and the name has no suffix.
    trial.copy = inputs_->HeldCopies(item_id) + 1;
    trial.name = ItemCopyName(world, item_id, trial.copy);

    trial_inputs.SetTrialItem(item_id);
    ReachabilityCalculator run(trial_inputs);
    run.Run();
    // out_of_reach is in id order, so opened_locations comes out sorted without a sort of its own.
    // Explain's binary search depends on that.
    for (const AreaLocation* location : out_of_reach) {
      if (run.IsLocationInReach(*location)) trial.opened_locations.push_back(location->location_id);
    }
    trials_.push_back(std::move(trial));
  }
}

LocationExplanation ItemTrials::Explain(int location_id) {
  // Held to the end, through Nearest and AddRoomBlockers as well, which take no lock themselves.
  std::lock_guard lock(mutex_);
  if (auto kept = explained_.find(location_id); kept != explained_.end()) return kept->second;

  LocationExplanation explanation;
  const AreaLocation* location = nullptr;
  for (const Area& area : inputs_->world->areas) {
    for (const AreaLocation& candidate : area.locations) {
      // The search goes on after a match so that the last area listing the id decides, as in
      // DistinctLocations. Otherwise the answer could concern another location than the one the
      // trials tested.
      if (candidate.location_id == location_id) location = &candidate;
    }
  }
  if (location == nullptr) {
    explanation.verdict = LocationExplanation::Verdict::kUnknownLocation;
  } else if (base_.IsLocationInReach(*location)) {
    explanation.verdict = LocationExplanation::Verdict::kInReach;
  } else {
    for (const ItemTrial& trial : trials_) {
      if (std::binary_search(trial.opened_locations.begin(), trial.opened_locations.end(),
                             location_id)) {
        explanation.items.push_back(trial.name);
      }
    }
    // The trials come in item id order, so the names still need sorting.
    std::sort(explanation.items.begin(), explanation.items.end());
    if (!explanation.items.empty()) {
      explanation.verdict = LocationExplanation::Verdict::kAnyOne;
    } else {
      explanation.verdict = LocationExplanation::Verdict::kSeveral;
      explanation.nearest = Nearest(*location);
    }
  }
  explained_.emplace(location_id, explanation);
  return explanation;
}

// Works from the base run and needs mutex_ held. If the location's room is not reached, only the
// ways into that room count; its panels are looked at once the room is reached.
std::vector<std::string> ItemTrials::Nearest(const AreaLocation& location) {
  std::vector<Blocker> blockers;
  if (!base_.IsRoomReachable(location.room)) {
    AddRoomBlockers(location.room, blockers);
  } else {
    for (int panel_id : location.panels) {
      if (base_.IsPanelSolveable(panel_id)) continue;
      std::vector<Blocker> panel_blockers;
      base_.EvaluatePanel(panel_id, &panel_blockers);
      for (const Blocker& blocker : panel_blockers) {
        // A room that a panel waits for is replaced by the closed ways leading to it, which tell
        // the player more than the room's name.
        if (blocker.kind == Blocker::Kind::kRoom) {
          AddRoomBlockers(blocker.id, blockers);
        } else if (std::find(blockers.begin(), blockers.end(), blocker) == blockers.end()) {
          blockers.push_back(blocker);
        }
      }
    }
  }

  std::vector<std::string> nearest;
  for (const Blocker& blocker : blockers) {
    // Reached only when a further blocker exists: 8 blockers are all named, while 11 give 8 names
    // and "and 3 more".
    if (nearest.size() == kMostNearest) {
      nearest.push_back("and " + std::to_string(blockers.size() - kMostNearest) + " more");
      break;
    }
    nearest.push_back(Describe(blocker));
  }
  return nearest;
}

void ItemTrials::AddRoomBlockers(int room_id, std::vector<Blocker>& blockers) {
  const WorldData& world = *inputs_->world;
  if (room_id < 0 || static_cast<size_t>(room_id) >= world.rooms.size()) return;
  // Empty means not built yet. The table depends only on the base run, so one build serves all
  // later explanations.
  if (exits_into_.empty()) exits_into_ = PassagesInto(base_);

  auto add = [&](Blocker blocker) {
    if (std::find(blockers.begin(), blockers.end(), blocker) == blockers.end()) {
      blockers.push_back(blocker);
    }
  };
  const std::vector<ClosedWay> closed = NearestClosedWays(base_, exits_into_, room_id);
  for (const ClosedWay& way : closed) {
    // The order decides the wording: a pilgrimage, or a sunwarp while sunwarps are disabled, is
    // reported as such even if the passage also has a door. Sunwarps in other modes are named by
    // their door, and a way with none of these adds nothing.
    if (way.exit.type == EntranceType::Pilgrimage) {
      add({Blocker::Kind::kPilgrimage});
    } else if (way.exit.type == EntranceType::Sunwarp &&
               inputs_->sunwarp_access == kSunwarpAccessDisabled) {
      add({Blocker::Kind::kSunwarpsOff});
    } else if (way.exit.door) {
      add({Blocker::Kind::kDoor, *way.exit.door});
    }
  }
  // With no closed way to point at, the room itself is named, so the explanation still says where
  // it stops.
  if (closed.empty()) add({Blocker::Kind::kRoom, room_id});
}

// What blocker.id means depends on the kind: an index into rooms, doors, panels or panel doors, or
// a color's value. Only room ids are range-checked here; the other indices must be valid already.
std::string ItemTrials::Describe(const Blocker& blocker) const {
  const WorldData& world = *inputs_->world;
  auto room_name = [&](int room) -> std::string {
    return room >= 0 && static_cast<size_t>(room) < world.rooms.size() ? world.rooms[room].name
                                                                       : "a room";
  };
  switch (blocker.kind) {
    case Blocker::Kind::kRoom:
      return room_name(blocker.id) + " (not reached)";
    case Blocker::Kind::kPanelDoor: {
      const PanelDoor& panel_door = world.panel_doors[blocker.id];
      // When doors are grouped, a panel door that belongs to a group goes by the group's name; one
      // without a group keeps its own item name.
      if (inputs_->doors.grouped && !panel_door.group_name.empty()) return panel_door.group_name;
      return panel_door.item_name;
    }
    case Blocker::Kind::kAchievements:
      return std::to_string(blocker.needed) + " achievements (" + std::to_string(blocker.have) +
             " in reach)";
    case Blocker::Kind::kCountingPanels:
      return std::to_string(blocker.needed) + " other solved panels (" +
             std::to_string(blocker.have) + " in reach)";
    case Blocker::Kind::kDoor: {
      const Door& door = world.doors[blocker.id];
      return room_name(door.room) + " - " + door.name;
    }
    case Blocker::Kind::kPanel: {
      const Panel& panel = world.panels[blocker.id];
      return room_name(panel.room) + " - " + panel.name;
    }
    case Blocker::Kind::kColor:
      return ColorName(static_cast<PanelColor>(blocker.id));
    case Blocker::Kind::kPilgrimage:
      return "the pilgrimage";
    case Blocker::Kind::kSunwarpsOff:
      return "the sunwarps (off in this game)";
  }
  return {};
}

std::vector<NextItem> ItemTrials::NextItems(
    const std::function<bool(int location_id)>& counts) const {
  std::vector<NextItem> items;
  for (const ItemTrial& trial : trials_) {
    int opened = 0;
    // `counts` is asked once per trial and location, so a location that two items open is asked
    // about twice and counts for both.
    for (int location_id : trial.opened_locations) opened += counts(location_id) ? 1 : 0;
    if (opened > 0) items.push_back({trial.item_id, trial.copy, trial.name, opened});
  }
  std::sort(items.begin(), items.end(), [](const NextItem& a, const NextItem& b) {
    // Counts of 3, 5 and 3 come out as 5, 3, 3, with the two threes ordered by name.
    if (a.locations != b.locations) return a.locations > b.locations;
    return a.name < b.name;
  });
  return items;
}
