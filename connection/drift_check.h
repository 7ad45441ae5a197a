#pragma once

// The drift check: whether a game was made with the same Lingo data as the world the tracker
// loaded. It compares what the server says of the slot with the world: the slot's locations and
// the items it received, the slot_data keys, the game's Lingo data package (its item and location
// names and ids, or its checksum when the world's description lists it as the world's own), and
// the version of Archipelago that generated the game. Pure: the inputs are passed in.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "game_data/world_origin.h"
#include "slot_state/hints.h"

// What the server has said of the slot's game, as far as it has come.
struct DriftInputs {
  std::vector<int64_t> slot_locations;  // the Connected packet's missing and checked ones
  std::set<int64_t> received_items;     // every item id received
  std::vector<std::string> slot_data_keys;
  std::string generator_version;  // RoomInfo's, "0.6.2"; empty when it named none
  std::string lingo_checksum;     // RoomInfo's checksum of the Lingo package; empty when none
  // The Lingo data package's names, once it has come; null before, or when none could be read.
  std::shared_ptr<const GameNames> lingo_names;
};

// One id that the world and the game's data name differently.
struct DriftRename {
  int64_t id = 0;
  std::string world_name;
  std::string game_name;
  // The names put it in different rooms (what comes before " - " differs, or the whole name for
  // items without a room): the world has it elsewhere than the game.
  bool moved = false;
  bool operator==(const DriftRename&) const = default;
};

struct DriftFindings {
  // The slot's locations, sorted and without repeats; known once a Connected has named them.
  std::vector<int64_t> slot_locations;
  bool slot_locations_known = false;
  std::vector<int64_t> unknown_slot_locations;  // of the slot's locations, sorted
  std::vector<int64_t> unknown_received_items;  // sorted
  std::vector<std::string> unknown_options;     // slot_data keys the tracker knows nothing of
  std::vector<std::string> unused_options;      // known keys that have no bearing on the map
  std::string generator_version;
  std::string world_version;  // the Archipelago release the world files are of; may be empty
  std::string lingo_checksum;
  // The checksum is one that the world's description lists as its own: nothing to compare.
  bool checksum_is_worlds = false;
  // The package's names and ids were compared with the world's.
  bool package_compared = false;
  // Of the package: ids the world does not have (id and the game's name), and names that differ.
  std::vector<std::pair<int64_t, std::string>> package_items_unknown;
  std::vector<std::pair<int64_t, std::string>> package_locations_unknown;
  std::vector<DriftRename> items_renamed;
  std::vector<DriftRename> locations_renamed;
  // Of the world: ids the package does not have.
  size_t world_items_not_in_package = 0;
  size_t world_locations_not_in_package = 0;

  // What can change what the map shows: the ids of locations and items that the world lacks or
  // has elsewhere, from the slot's lists and the package together, and the unknown options.
  std::set<int64_t> MapLocations() const;
  std::set<int64_t> MapItems() const;
  bool ChangesMap() const {
    return !MapLocations().empty() || !MapItems().empty() || !unknown_options.empty();
  }
  // The package was compared and has exactly the world's names and ids.
  bool PackageIsWorlds() const {
    return package_compared && package_items_unknown.empty() && package_locations_unknown.empty() &&
           items_renamed.empty() && locations_renamed.empty() && world_items_not_in_package == 0 &&
           world_locations_not_in_package == 0;
  }
};

// "3 locations and 1 item", "1 location, 2 items and 1 option": the counts that are not 0.
std::string DriftCounts(size_t locations, size_t items, size_t options);

// The slot_data keys that the game sends and the map does not depend on.
const std::set<std::string>& SlotDataKeysWithoutBearing();

DriftFindings CheckDrift(const WorldData& world, const WorldDataOrigin& origin,
                         const DriftInputs& inputs);

// The findings for debug.log and the diagnostics, one line each, at most `most_ids` ids named in
// a line: first a summary ("Data check: ..."), then a line per kind of difference.
std::vector<std::string> DriftReport(const DriftFindings& findings, size_t most_ids = 20);
