/*
 * Tests build a slot state by feeding the process-wide SlotState directly, without a server.
 * ResetSlot comes first, since it clears the state and sets the prefix that StoreSlotValue puts
 * before its keys.
 */
#include "tests/support/slot_fixture.h"

#include "game_data/world.h"
#include "slot_state/slot_state.h"

void LoadMapWorld() { SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/ui/map_world"); }

void ResetSlot(const nlohmann::json& overrides) {
  nlohmann::json slot_data = {
      {"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
      {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
      {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
  // Keys in `overrides` replace the defaults and new ones are added; a value that is not an
  // object, such as null, leaves the defaults alone.
  if (overrides.is_object()) slot_data.update(overrides);
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.ReadSlotOptions(slot_data);
  state.SetDataStoragePrefix(1);
  state.SetVictoryKeyAndMakeKeyList(0, 1);
}

void CheckLocations(const std::vector<int64_t>& location_ids) {
  GetSlotState().RecordCheckedLocations(location_ids);
}

void NameSlotLocations(const std::vector<int64_t>& missing, const std::vector<int64_t>& checked) {
  GetSlotState().ReadConnectedLocations(missing, checked);
}

void StoreSlotValue(const std::string& suffix, const nlohmann::json& value) {
  GetSlotState().StoreDataStorageValue(GetSlotState().GetDataStoragePrefix() + suffix, value);
}

void StoreClientStatus(int status) {
  // This key is written whole, without the slot's prefix; its 0 and 1 are the team and slot that
  // ResetSlot sets.
  GetSlotState().StoreDataStorageValue("_read_client_status_0_1", status);
}

int LocationId(const std::string& room, const std::string& panel) {
  // Panels are keyed as "room - panel"; at() throws on an unknown name, so a misspelt one fails
  // the test at once.
  return WorldPanel(GetWorldData().panel_ids_by_name.at(room + " - " + panel)).location_id;
}

int AreaId(const std::string& name) { return GetWorldData().area_ids_by_name.at(name); }
