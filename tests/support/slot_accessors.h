#pragma once

// One question at a time about the process-wide slot state, each answered from the snapshot of
// the moment (SlotState::Snapshot), for tests that check one thing after another. Code that asks
// several things that must fit together takes one snapshot and asks it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "slot_state/slot_state.h"

// The slot's item list from position `first` on, with its generation.
struct ReceivedItemList {
  uint64_t generation = 0;
  std::vector<ReceivedItem> items;  // in the order of the slot's list, oldest first
  size_t total = 0;                 // entries in the whole list
};
ReceivedItemList GetReceivedItems(size_t first = 0);

bool HasItem(int item_id, int quantity);
std::vector<std::pair<int64_t, int>> GetInventory();
bool IsLocationChecked(int location_id);
bool IsLocationIncluded(int classification);
DoorShuffle GetDoorShuffle();
DoorOptions GetDoorOptions();
bool IsColorShuffle();
bool IsPaintingShuffle();
int GetMasteryRequirement();
int GetLevel2Requirement();
VictoryCondition GetVictoryCondition();
bool IsEarlyColorHallways();
bool IsPilgrimageEnabled();
bool PilgrimageAllowsRoofAccess();
bool PilgrimageAllowsPaintings();
SunwarpAccess GetSunwarpAccess();
bool IsSunwarpShuffle();
bool IsPostgameShuffled();
bool IsSpeedBoostMode();
std::map<std::string, std::string> GetPaintingMapping();
std::map<int, SunwarpMapping> GetSunwarpMapping();
bool HasAchievement(const std::string& achievement_name);
bool IsHuntPanelSolved(int location_id);
bool HasReachedGoal();
bool IsSlotLocation(int location_id, int classification);
bool HasSlotLocationList();
// The hint for one of our locations: the hint whose finding player is our slot at that location.
std::optional<HintView> GetHintAt(int64_t location_id);
// The hints whose receiving player is our slot, in the order the server lists them.
std::vector<HintView> GetReceivedHints();
