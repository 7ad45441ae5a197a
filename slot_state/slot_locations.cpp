// Which game the slot state belongs to and which locations are the slot's own: what the server
// says at every room info and Connected, so that the state always matches the server's.

#include <algorithm>
#include <exception>
#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "util/log.h"

namespace {

// At most this many unknown ids are named in the log line of one Connected, and this many are
// remembered as logged (a hostile server could name millions); ids beyond that are counted in
// the line of every Connected that names them.
constexpr size_t kUnknownIdsNamed = 20;
constexpr size_t kUnknownIdsRemembered = 10000;

// Every location id of the world's areas, sorted; empty when the world cannot be loaded.
const std::vector<int64_t>& WorldLocationIds() {
  static const std::vector<int64_t> ids = [] {
    std::vector<int64_t> all;
    try {
      for (const Area& area : WorldAreas()) {
        for (const AreaLocation& location : area.locations) all.push_back(location.location_id);
      }
    } catch (const std::exception&) {
      // No world, nothing to compare against: the load failure has been reported where it
      // happened.
      return std::vector<int64_t>{};
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }();
  return ids;
}

}  // namespace

bool SlotState::StartRoom(const std::string& seed_name) {
  {
    std::lock_guard lock(mutex);
    if (game.seed_name.empty() || game.seed_name == seed_name) {
      inventory.clear();
      return false;
    }
  }
  ResetSlotState();
  return true;
}

void SlotState::SetGame(SlotGame new_game) {
  std::lock_guard lock(mutex);
  game = std::move(new_game);
}

SlotGame SlotState::GetGame() const {
  std::lock_guard lock(mutex);
  return game;
}

void SlotState::ReadConnectedLocations(const std::vector<int64_t>& missing_locations,
                                       const std::vector<int64_t>& checked_locations_now) {
  std::vector<int64_t> locations;
  locations.reserve(missing_locations.size() + checked_locations_now.size());
  locations.insert(locations.end(), missing_locations.begin(), missing_locations.end());
  locations.insert(locations.end(), checked_locations_now.begin(), checked_locations_now.end());
  std::sort(locations.begin(), locations.end());
  locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
  std::set<int64_t> checked(checked_locations_now.begin(), checked_locations_now.end());

  const std::vector<int64_t>& known = WorldLocationIds();
  std::vector<int64_t> unknown;
  if (!known.empty()) {
    for (int64_t id : locations) {
      if (!std::binary_search(known.begin(), known.end(), id)) unknown.push_back(id);
    }
  }

  {
    std::lock_guard lock(mutex);
    slot_locations = std::move(locations);
    slot_locations_known = true;
    checked_locations = std::move(checked);
    std::erase_if(unknown, [&](int64_t id) {
      if (unknown_locations_logged.contains(id)) return true;
      if (unknown_locations_logged.size() < kUnknownIdsRemembered) {
        unknown_locations_logged.insert(id);
      }
      return false;
    });
  }
  if (unknown.empty()) return;
  std::string line = "The server names " + std::to_string(unknown.size()) +
                     " location(s) of the slot that the world does not know:";
  for (size_t i = 0; i < unknown.size() && i < kUnknownIdsNamed; ++i) {
    line += " " + std::to_string(unknown[i]);
  }
  if (unknown.size() > kUnknownIdsNamed) {
    line += " and " + std::to_string(unknown.size() - kUnknownIdsNamed) + " more";
  }
  WriteLog(line);
}

std::vector<int64_t> SlotState::GetSlotLocations() const {
  std::lock_guard lock(mutex);
  return slot_locations;
}

bool IsSlotLocation(int location_id, int classification) {
  SlotState& state = GetSlotState();
  {
    std::lock_guard lock(state.mutex);
    if (state.slot_locations_known) {
      return std::binary_search(state.slot_locations.begin(), state.slot_locations.end(),
                                int64_t{location_id});
    }
  }
  return IsLocationIncluded(classification);
}

bool HasSlotLocationList() {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  return state.slot_locations_known;
}
