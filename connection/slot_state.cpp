// The accessors of connection/slot_state.h, friends of APState. Each takes the slot-state lock for
// one member read or one container lookup; none allocates except GetPaintingMapping (a copy) and
// the data-storage questions (which build their key).

#include "connection/slot_state.h"

#include <mutex>
#include <string>
#include <variant>

#include "connection/ap_state.h"
#include "game_data/world.h"

bool HasItem(int item_id, int quantity) {
  APState& state = GetAPState();
  std::lock_guard lock(state.slot_mutex);
  auto it = state.inventory.find(item_id);
  return it != state.inventory.end() && it->second >= quantity;
}

bool IsLocationChecked(int location_id) {
  APState& state = GetAPState();
  std::lock_guard lock(state.slot_mutex);
  return state.checked_locations.contains(location_id);
}

bool IsLocationIncluded(int classification) {
  switch (GetAPState().ReadOption(&APState::SlotOptions::location_checks)) {
    case kLocationChecksNormal:
      return (classification & LocationClassification::Standard) != 0;
    case kLocationChecksReduced:
      return (classification & LocationClassification::Reduced) != 0;
    case kLocationChecksInsanity:
      return (classification & LocationClassification::AllPanels) != 0;
  }
  return false;  // a location_checks value the tracker does not know includes nothing
}

DoorShuffle GetDoorShuffle() {
  return GetAPState().ReadOption(&APState::SlotOptions::door_shuffle);
}
bool IsColorShuffle() { return GetAPState().ReadOption(&APState::SlotOptions::color_shuffle); }
bool IsPaintingShuffle() {
  return GetAPState().ReadOption(&APState::SlotOptions::painting_shuffle);
}
int GetMasteryRequirement() {
  return GetAPState().ReadOption(&APState::SlotOptions::mastery_requirement);
}
int GetLevel2Requirement() {
  return GetAPState().ReadOption(&APState::SlotOptions::level_2_requirement);
}
VictoryCondition GetVictoryCondition() {
  return GetAPState().ReadOption(&APState::SlotOptions::victory_condition);
}
bool IsEarlyColorHallways() {
  return GetAPState().ReadOption(&APState::SlotOptions::early_color_hallways);
}
bool IsPilgrimageEnabled() {
  return GetAPState().ReadOption(&APState::SlotOptions::pilgrimage_enabled);
}
bool PilgrimageAllowsRoofAccess() {
  return GetAPState().ReadOption(&APState::SlotOptions::pilgrimage_allows_roof_access);
}
bool PilgrimageAllowsPaintings() {
  return GetAPState().ReadOption(&APState::SlotOptions::pilgrimage_allows_paintings);
}
SunwarpAccess GetSunwarpAccess() {
  return GetAPState().ReadOption(&APState::SlotOptions::sunwarp_access);
}
bool IsSunwarpShuffle() { return GetAPState().ReadOption(&APState::SlotOptions::sunwarp_shuffle); }

std::map<std::string, std::string> GetPaintingMapping() {
  return GetAPState().Read(&APState::painting_mapping);
}

// The live map, read without the lock: the caller must be done with it before the next Connect or
// slot connection can change it. Reachability runs on the poll thread, which is the thread that
// rewrites it, or right after Connect has settled.
const std::map<int, SunwarpMapping>& GetSunwarpMapping() { return GetAPState().sunwarp_mapping; }

namespace {

// Only a bool answers an achievement or hunt question; the game's client never stores anything
// else under these keys, and the server's client status is an int.
template <typename T>
bool StoredEquals(const std::optional<std::variant<bool, int>>& value, T expected) {
  return value && std::holds_alternative<T>(*value) && std::get<T>(*value) == expected;
}

}  // namespace

bool HasAchievement(const std::string& achievement_name) {
  APState& state = GetAPState();
  std::lock_guard lock(state.slot_mutex);
  return StoredEquals(
      state.StoredValueLocked(state.data_storage_prefix + "Achievement|" + achievement_name), true);
}

bool IsHuntPanelSolved(int location_id) {
  APState& state = GetAPState();
  std::lock_guard lock(state.slot_mutex);
  return StoredEquals(
      state.StoredValueLocked(state.data_storage_prefix + "Hunt|" + std::to_string(location_id)),
      true);
}

bool HasReachedGoal() {
  APState& state = GetAPState();
  std::lock_guard lock(state.slot_mutex);
  return StoredEquals(state.StoredValueLocked(state.victory_data_storage_key),
                      APState::kGoalClientStatus);
}
