// Which game the slot state belongs to and which locations are the slot's own: what the server
// says at every room info and Connected, so that the state always matches the server's.

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "util/log.h"

namespace {

// At most this many unknown ids are named in the log line of one Connected, and this many are
// remembered as logged (a hostile server could name millions); ids beyond that are logged again
// by every Connected that names them.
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
  bool same_game = false;
  {
    std::lock_guard lock(mutex);
    same_game = game.seed_name.empty() || game.seed_name == seed_name;
    if (same_game) {
      // The item list and the slot's values come again after the Connected.
      inventory.clear();
      syncing = true;
      ChangedLocked(kInventory | kScalars);
    }
  }
  if (same_game) {
    Notify();
    return false;
  }
  ResetSlotState();
  return true;
}

void SlotState::SetGame(SlotGame new_game) {
  {
    std::lock_guard lock(mutex);
    game = std::move(new_game);
    ChangedLocked(kScalars);
  }
  Notify();
}

namespace {

std::vector<int64_t> SortedUnique(std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

void SlotState::ReadConnectedLocations(const std::vector<int64_t>& missing_locations,
                                       const std::vector<int64_t>& checked_locations_now) {
  // Everything is worked out on sorted lists before the lock is taken: a Connected can name
  // thousands of locations.
  std::vector<int64_t> checked_sorted = SortedUnique(checked_locations_now);
  std::vector<int64_t> locations;
  locations.reserve(missing_locations.size() + checked_sorted.size());
  locations.insert(locations.end(), missing_locations.begin(), missing_locations.end());
  locations.insert(locations.end(), checked_sorted.begin(), checked_sorted.end());
  locations = SortedUnique(std::move(locations));
  std::set<int64_t> checked(checked_sorted.begin(), checked_sorted.end());

  const std::vector<int64_t>& known = WorldLocationIds();
  std::vector<int64_t> unknown;
  if (!known.empty()) {
    std::set_difference(locations.begin(), locations.end(), known.begin(), known.end(),
                        std::back_inserter(unknown));
  }

  size_t unknown_count = 0;
  std::vector<int64_t> unknown_named;
  {
    std::lock_guard lock(mutex);
    slot_locations = std::move(locations);
    slot_locations_known = true;
    checked_locations = std::move(checked);
    if (!unknown.empty()) {
      std::vector<int64_t> not_yet_logged;
      std::set_difference(unknown.begin(), unknown.end(), unknown_locations_logged.begin(),
                          unknown_locations_logged.end(), std::back_inserter(not_yet_logged));
      unknown_count = not_yet_logged.size();
      unknown_named.assign(not_yet_logged.begin(),
                           not_yet_logged.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(unknown_count, kUnknownIdsNamed)));
      const size_t room =
          kUnknownIdsRemembered - std::min(kUnknownIdsRemembered, unknown_locations_logged.size());
      not_yet_logged.resize(std::min(room, not_yet_logged.size()));
      std::vector<int64_t> merged;
      merged.reserve(unknown_locations_logged.size() + not_yet_logged.size());
      std::merge(unknown_locations_logged.begin(), unknown_locations_logged.end(),
                 not_yet_logged.begin(), not_yet_logged.end(), std::back_inserter(merged));
      unknown_locations_logged = std::move(merged);
    }
    ChangedLocked(kSlotLocations | kChecked | kScalars);
  }
  Notify();
  if (unknown_count == 0) return;
  std::string line = "The server names " + std::to_string(unknown_count) +
                     " location(s) of the slot that the world does not know:";
  for (int64_t id : unknown_named) line += " " + std::to_string(id);
  if (unknown_count > kUnknownIdsNamed) {
    line += " and " + std::to_string(unknown_count - kUnknownIdsNamed) + " more";
  }
  WriteLog(line);
}
