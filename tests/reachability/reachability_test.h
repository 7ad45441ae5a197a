#pragma once

// Helpers shared by the reachability test programs: load a world, set the slot state through the
// functions the connection handlers use, and compute reachability for it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "reachability/reachability.h"

// Points the world loader at tests/reachability/<fixture>/.
void LoadFixtureWorld(const std::string& fixture);

// The slot_data of a slot with every option at its default, with `overrides` merged over it.
nlohmann::json SlotData(const nlohmann::json& overrides = nlohmann::json::object());

// Resets the slot state as Connect does, then reads the slot options and counts the items.
void SetSlotState(const nlohmann::json& overrides, const std::vector<int64_t>& items);

// Enough copies of every item the loaded world names: door, group, panel-door, panel-group and
// color items, and each progressive item as often as its longest list. Sorted by id.
std::vector<int64_t> EveryItemOfTheWorld();

// The computation for the process-wide slot state as it is now, on the loaded world.
ReachabilityResult ComputeNow();

// The short names of the area locations ComputeNow puts in reach.
std::set<std::string> ComputeReachableNames();
