#pragma once

// What the server has told the tracker about the player's slot: received items, checked
// locations, the slot's options and the data-storage values. Written on the poll thread by the
// connection handlers (and by Connect on the user-interface thread), read on the user-interface
// thread by the views and by the reachability computation on either thread. The accessors below
// never take the client lock.

#include <cstdint>
#include <map>
#include <string>

enum DoorShuffle : int32_t {
  kDoorShuffleNone = 0,
  kDoorShuffleSimple = 1,
  kDoorShuffleComplex = 2,
};

enum LocationChecks : int32_t {
  kLocationChecksNormal = 0,
  kLocationChecksReduced = 1,
  kLocationChecksInsanity = 2,
};

enum VictoryCondition : int32_t {
  kVictoryTheEnd = 0,
  kVictoryTheMaster = 1,
  kVictoryLevel2 = 2,
  kVictoryPilgrimage = 3,
};

enum SunwarpAccess : int32_t {
  kSunwarpAccessNormal = 0,
  kSunwarpAccessDisabled = 1,
  kSunwarpAccessUnlock = 2,
  kSunwarpAccessIndividual = 3,
  kSunwarpAccessProgressive = 4,
};

struct SunwarpMapping {
  int dots = 0;        // 1-6; selects the pair's sunwarp door
  int exit_index = 0;  // sunwarp index of the exit the entrance leads to
};

bool HasItem(int item_id, int quantity);
bool IsLocationChecked(int location_id);
bool IsLocationIncluded(int classification);
DoorShuffle GetDoorShuffle();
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
std::map<std::string, std::string> GetPaintingMapping();
const std::map<int, SunwarpMapping>& GetSunwarpMapping();

bool HasAchievement(const std::string& achievement_name);
bool IsHuntPanelSolved(int location_id);
bool HasReachedGoal();
