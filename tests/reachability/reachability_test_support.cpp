/*
 * Puts the game data and the slot state, both shared by the whole process, into a known condition
 * and reads reachability back from them. A test loads a world first, then sets the slot state,
 * then computes. Each computation works on the state's snapshot of that moment, so a test must
 * compute again after changing the state.
 */
#include <algorithm>
#include <map>

#include "game_data/world.h"
#include "reachability/reachability.h"
#include "slot_state/slot_state.h"
#include "tests/reachability/reachability_test.h"

void LoadFixtureWorld(const std::string& fixture) {
  SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/reachability/" + fixture);
}

nlohmann::json SlotData(const nlohmann::json& overrides) {
  nlohmann::json slot_data = {
      {"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
      {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
      {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
  // Overrides replace single keys and leave the other defaults. An argument of {} is a null JSON
  // value, on which update() would throw, so only objects are merged.
  if (overrides.is_object()) slot_data.update(overrides);
  return slot_data;
}

void SetSlotState(const nlohmann::json& overrides, const std::vector<int64_t>& items) {
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.ReadSlotOptions(SlotData(overrides));
  state.CountReceivedItems(items);
}

ReachabilityResult ComputeNow() {
  return ComputeReachability(GetWorldData(), *GetSlotState().Snapshot());
}

std::set<std::string> ComputeReachableNames() {
  const ReachabilityResult result = ComputeNow();
  std::set<std::string> names;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (result.IsLocationReachable(location.location_id)) names.insert(location.name);
    }
  }
  return names;
}

std::vector<int64_t> EveryItemOfTheWorld() {
  const WorldData& world = GetWorldData();
  std::map<int, int> copies;
  auto add = [&](int id, int count) {
    // A negative id stands for no item. The largest count wins, not the sum: doors asking for 1
    // and 2 copies of one item give 2 copies, not 3.
    if (id >= 0) copies[id] = std::max(copies[id], count);
  };
  auto add_unlock = [&](int item_id, int group_item_id,
                        const std::vector<ProgressionItem>& progressives) {
    add(item_id, 1);
    add(group_item_id, 1);
    for (const ProgressionItem& progressive : progressives) {
      add(progressive.item_id, progressive.quantity);
    }
  };
  for (const Door& door : world.doors) {
    add_unlock(door.item_id, door.group_item_id, door.progressives);
  }
  for (const PanelDoor& panel_door : world.panel_doors) {
    add_unlock(panel_door.item_id, panel_door.group_item_id, panel_door.progressives);
  }
  for (const auto& [color, id] : world.color_item_ids) add(id, 1);
  std::vector<int64_t> items;
  // Copies become repeated ids, so an entry of 160 with count 2 adds 160, 160.
  for (const auto& [id, count] : copies) items.insert(items.end(), count, id);
  return items;
}
