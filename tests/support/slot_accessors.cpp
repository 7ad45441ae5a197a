/*
 * Free functions answer single questions about the slot state by taking a fresh snapshot, asking
 * it and letting it go. Two calls in a row may therefore see different states. GetReceivedItems is
 * the one that asks several things, and it holds a single snapshot while doing so.
 */
#include "tests/support/slot_accessors.h"

namespace {

std::shared_ptr<const SlotSnapshot> Now() { return GetSlotState().Snapshot(); }
// The result is good only while the snapshot is held. In the one-line callers below, the temporary
// from Now() lives until the end of the return statement, by which time the option has been copied
// out.
const SlotOptions& Options(const std::shared_ptr<const SlotSnapshot>& now) {
  return now->options();
}

}  // namespace

bool HasItem(int item_id, int quantity) { return Now()->HasItem(item_id, quantity); }
std::vector<std::pair<int64_t, int>> GetInventory() { return Now()->Inventory(); }
bool IsLocationChecked(int location_id) { return Now()->IsLocationChecked(location_id); }
bool IsLocationIncluded(int classification) { return Now()->IsLocationIncluded(classification); }
DoorShuffle GetDoorShuffle() { return Options(Now()).door_shuffle; }
DoorOptions GetDoorOptions() { return Options(Now()).door_options; }
bool IsColorShuffle() { return Options(Now()).color_shuffle; }
bool IsPaintingShuffle() { return Options(Now()).painting_shuffle; }
int GetMasteryRequirement() { return Options(Now()).mastery_requirement; }
int GetLevel2Requirement() { return Options(Now()).level_2_requirement; }
VictoryCondition GetVictoryCondition() { return Options(Now()).victory_condition; }
bool IsEarlyColorHallways() { return Options(Now()).early_color_hallways; }
bool IsPilgrimageEnabled() { return Options(Now()).pilgrimage_enabled; }
bool PilgrimageAllowsRoofAccess() { return Options(Now()).pilgrimage_allows_roof_access; }
bool PilgrimageAllowsPaintings() { return Options(Now()).pilgrimage_allows_paintings; }
SunwarpAccess GetSunwarpAccess() { return Options(Now()).sunwarp_access; }
bool IsSunwarpShuffle() { return Options(Now()).sunwarp_shuffle; }
bool IsPostgameShuffled() { return Options(Now()).shuffle_postgame; }
bool IsSpeedBoostMode() { return Options(Now()).speed_boost_mode; }
std::map<std::string, std::string> GetPaintingMapping() { return Now()->PaintingMapping(); }
std::map<int, SunwarpMapping> GetSunwarpMapping() { return Now()->SunwarpMappings(); }
bool HasAchievement(const std::string& achievement_name) {
  return Now()->HasAchievement(achievement_name);
}
bool IsHuntPanelSolved(int location_id) { return Now()->IsHuntPanelSolved(location_id); }
bool HasReachedGoal() { return Now()->HasReachedGoal(); }
bool IsSlotLocation(int location_id, int classification) {
  return Now()->IsSlotLocation(location_id, classification);
}
bool HasSlotLocationList() { return Now()->HasSlotLocationList(); }
std::optional<HintView> GetHintAt(int64_t location_id) { return Now()->HintAt(location_id); }
std::vector<HintView> GetReceivedHints() { return Now()->ReceivedHints(); }

ReceivedItemList GetReceivedItems(size_t first) {
  // Holding this pointer keeps `all` valid and makes generation, total and items describe the same
  // moment.
  const std::shared_ptr<const SlotSnapshot> now = Now();
  const std::vector<ReceivedItem>& all = now->ReceivedItems();
  ReceivedItemList list;
  list.generation = now->ReceivedItemsGeneration();
  list.total = all.size();
  // With 5 entries, `first` = 3 gives the entries at positions 3 and 4. When `first` is 5 or more
  // the items stay empty, and the check keeps the iterator from going past the end; generation and
  // total are filled in either way.
  if (first < all.size()) {
    list.items.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  }
  return list;
}
