#pragma once

// Slot states on the map tests' fixture world (tests/ui/map_world/), set through the functions
// the connection handlers use: for the tests of the tracker's model and of the views that show
// it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Points the world loader at tests/ui/map_world/.
void LoadMapWorld();

// The slot state a fresh slot connection has (slot 1 of team 0): the default options with
// `overrides` merged over them, nothing received, checked or stored. Reachability is not run.
void ResetSlot(const nlohmann::json& overrides = nlohmann::json::object());
void CheckLocations(const std::vector<int64_t>& location_ids);
// What a Connected tells: the slot's own locations are these, the checked ones among them.
void NameSlotLocations(const std::vector<int64_t>& missing, const std::vector<int64_t>& checked);
// Stores a data-storage value under the slot's prefix + `suffix` ("Achievement|…", "Hunt|…").
void StoreSlotValue(const std::string& suffix, const nlohmann::json& value);
// Stores the slot's client status: 30 is the goal, anything else is not.
void StoreClientStatus(int status);

// The location id of a panel of the loaded world, by its room and panel name.
int LocationId(const std::string& room, const std::string& panel);
// The id of an area of the loaded world by name.
int AreaId(const std::string& name);
