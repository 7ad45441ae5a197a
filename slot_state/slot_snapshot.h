#pragma once

// SlotSnapshot: the slot state as it was at one moment, whole and immutable. The slot state
// (slot_state.h) hands one out to every reader that asks (SlotState::Snapshot); a reader holds it
// for as long as it works from it, without any lock, and never sees a later change half-made.
// Snapshots taken between two changes are the same object; the parts of the state that a change
// left alone are shared with the snapshot before it, so a reader can tell cheaply what changed
// (SameReachInputs).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "slot_state/hints.h"

struct WorldData;

enum DoorShuffle : int32_t {
  kDoorShuffleNone = 0,
  kDoorShuffleSimple = 1,
  kDoorShuffleComplex = 2,
};

// The door option of either format of slot_data, normalised. Older slot data has no
// "group_doors": there "shuffle_doors" 1 is grouped doors and 2 ungrouped doors. With it,
// "shuffle_doors" 1 is panels and 2 doors, and "group_doors" says whether either is grouped.
enum class DoorMode : int32_t {
  None = 0,    // doors open through their panels
  Panels = 1,  // doors open through their panels; panels of panel doors also need an item
  Doors = 2,   // doors need an item
};

struct DoorOptions {
  DoorMode mode = DoorMode::None;
  // Door groups (doors mode) or panel groups (panels mode) open with one item; never without a
  // door shuffle.
  bool grouped = false;
  friend bool operator==(const DoorOptions&, const DoorOptions&) = default;
};

// "shuffle_doors" (any other value than 0 and 1 counts as doors) with "group_doors" when present.
DoorOptions NormaliseDoorOptions(int shuffle_doors, std::optional<bool> group_doors);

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
  friend bool operator==(const SunwarpMapping&, const SunwarpMapping&) = default;
};

inline constexpr int kDefaultMasteryRequirement = 21;
inline constexpr int kDefaultLevel2Requirement = 223;
// The client status the server keeps for a slot that has reached its goal.
inline constexpr int kGoalClientStatus = 30;

// The options of a slot, at the defaults a fresh connection has: the thirteen that every
// slot_data holds, then the three of newer slot data, and the door option normalised.
struct SlotOptions {
  DoorShuffle door_shuffle = kDoorShuffleNone;  // "shuffle_doors" as the server sent it
  bool color_shuffle = false;
  bool painting_shuffle = false;
  int mastery_requirement = kDefaultMasteryRequirement;
  int level_2_requirement = kDefaultLevel2Requirement;
  LocationChecks location_checks = kLocationChecksNormal;
  VictoryCondition victory_condition = kVictoryTheEnd;
  bool early_color_hallways = false;
  bool pilgrimage_enabled = false;
  bool pilgrimage_allows_roof_access = false;
  bool pilgrimage_allows_paintings = false;
  SunwarpAccess sunwarp_access = kSunwarpAccessNormal;
  bool sunwarp_shuffle = false;
  std::optional<bool> group_doors;  // absent in older slot data
  // Whether the slot keeps the locations that need the postgame; true for older slot data, which
  // has no "shuffle_postgame" and always keeps them.
  bool shuffle_postgame = true;
  bool speed_boost_mode = false;
  DoorOptions door_options;
  friend bool operator==(const SlotOptions&, const SlotOptions&) = default;
};

// The game a connection was accepted in, as the server described it.
struct SlotGame {
  std::string server_version;  // "0.6.2"
  std::string seed_name;
  std::string slot_name;
  int slot = -1;
  std::string server = {};  // the server's address as the user typed it
  friend bool operator==(const SlotGame&, const SlotGame&) = default;
};

// One entry of the slot's item list, as a ReceivedItems packet gave it.
struct ReceivedItem {
  int64_t item_id = 0;
  int64_t location_id = 0;  // in the sender's world; -1 an admin send, -2 starting inventory
  int sender = 0;           // the slot whose world held the item; 0 the server
  int64_t index = 0;        // position in the slot's item list
  friend bool operator==(const ReceivedItem&, const ReceivedItem&) = default;
};

using DataStorageValue = std::variant<bool, int>;

class SlotSnapshot {
 public:
  // The state of a process that has heard nothing from a server: no slot, every option at its
  // default, nothing received, checked or stored.
  SlotSnapshot();

  // Counts the changes of the slot state from 0 at the start of the process: a snapshot with a
  // higher number was taken after one with a lower.
  uint64_t version() const { return version_; }

  // Whether the state is a slot's: a Connected's slot_data has been read since the last reset.
  // Before the first accepted connection, and from a refusal or a new attempt on, it is not, and
  // its options are only the defaults that no slot has: the views then show no reach.
  bool HasSlot() const { return has_slot_; }
  // From a new socket's room info or a slot connection until the answer to the slot's request for
  // its data-storage values: the slot's state is still arriving (its item list, its values), and a
  // view of it would be gone a moment later.
  bool IsSyncing() const { return syncing_; }

  const SlotOptions& options() const { return options_; }
  // Whether the location checks include a location of these classification bits.
  bool IsLocationIncluded(int classification) const;

  // At least `quantity` copies received since the last room info; an item never received is not
  // held, whatever the quantity.
  bool HasItem(int64_t item_id, int quantity) const;
  int ItemCopies(int64_t item_id) const;
  // Every item received since the last room info with its number of copies, sorted by id.
  const std::vector<std::pair<int64_t, int>>& Inventory() const { return inventory_->items; }
  // Every copy of every item received since the last room info, added up.
  int ReceivedItemCount() const { return inventory_->copies; }

  bool IsLocationChecked(int64_t location_id) const;
  // The checked locations, ascending.
  const std::vector<int64_t>& CheckedLocations() const { return *checked_; }

  // Whether the location is one of the slot's. Once a Connected has named the slot's locations
  // (its missing and checked ones), until the next reset: whether the server named this id.
  // Before that: whether the location checks include the classification.
  bool IsSlotLocation(int64_t location_id, int classification) const;
  // Whether a Connected has named the slot's locations since the last reset.
  bool HasSlotLocationList() const { return slot_locations_known_; }
  // The slot's own locations in ascending order; empty before a Connected has named them.
  const std::vector<int64_t>& SlotLocations() const { return *slot_locations_; }

  // Entrance painting id to exit painting id.
  const std::map<std::string, std::string>& PaintingMapping() const { return *painting_mapping_; }
  // Entrance sunwarp index to its pair.
  const std::map<int, SunwarpMapping>& SunwarpMappings() const { return *sunwarp_mapping_; }

  // The data-storage questions: false while no value of the expected kind is stored.
  bool HasAchievement(const std::string& achievement_name) const;
  bool IsHuntPanelSolved(int64_t location_id) const;
  bool HasReachedGoal() const;

  const SlotGame& Game() const { return game_; }
  // Every data-storage value held, by its full key, and the slot's keys: the prefix of its own
  // ("Lingo_<slot>_") and its goal key; empty before a slot connection named them.
  const std::map<std::string, DataStorageValue>& DataStorageValues() const {
    return data_storage_->values;
  }
  const std::string& DataStoragePrefix() const { return data_storage_->prefix; }
  const std::string& VictoryKey() const { return data_storage_->victory_key; }
  // The slot's hints as the server listed them.
  const std::vector<Hint>& Hints() const { return hints_->hints; }
  // The slot's item list by index, oldest first, and its generation: it changes whenever the list
  // starts afresh (another game, a new Connect); entries are only appended between two changes.
  const std::vector<ReceivedItem>& ReceivedItems() const { return received_->items; }
  uint64_t ReceivedItemsGeneration() const { return received_->generation; }
  // The name of a slot of the player's team; empty when the server has named none.
  std::string PlayerName(int slot) const;

  // The hint for one of our locations: the hint whose finding player is our slot at that
  // location.
  std::optional<HintView> HintAt(int64_t location_id) const;
  // The hints whose receiving player is our slot, in the order the server lists them.
  std::vector<HintView> ReceivedHints() const;
  // "_read_hints_<team>_<slot>" since the last slot connection; empty before one.
  const std::string& HintsKey() const { return hints_->key; }

  // The status text for a slot whose options the world cannot describe (panel shuffle with a
  // world file that has no panel doors), or empty when the world fits.
  std::string WorldMismatchMessage(const WorldData& world) const;

  // Whether a reachability computation of this snapshot would read the same as of `other`: the
  // same options, mappings and items. Cheap: shared parts are compared by identity first.
  bool SameReachInputs(const SlotSnapshot& other) const;

 private:
  friend class SlotState;

  struct InventoryPart {
    std::vector<std::pair<int64_t, int>> items;
    int copies = 0;
  };
  struct DataStoragePart {
    std::string prefix;       // "Lingo_<slot>_"
    std::string victory_key;  // "_read_client_status_<team>_<slot>"
    std::map<std::string, DataStorageValue> values;
  };
  struct ReceivedPart {
    uint64_t generation = 0;
    std::vector<ReceivedItem> items;
  };
  struct HintsPart {
    int team = -1;
    int slot = -1;
    std::string key;
    std::vector<Hint> hints;
    // Location id to the first hint at it whose finding player is our slot.
    std::unordered_map<int64_t, size_t> at_locations;
    // The game of each slot of the team, by slot number.
    std::map<int, std::string> player_games;
  };
  using NamesPart = std::map<std::string, std::shared_ptr<const GameNames>>;
  using PlayersPart = std::map<int, std::string>;

  std::optional<DataStorageValue> StoredValue(const std::string& key) const;
  // A hint with the names of its item, location and players as far as they are known.
  HintView ViewOf(const Hint& hint) const;

  uint64_t version_ = 0;
  bool has_slot_ = false;
  bool syncing_ = false;
  bool slot_locations_known_ = false;
  SlotOptions options_;
  SlotGame game_;
  std::shared_ptr<const InventoryPart> inventory_;
  std::shared_ptr<const std::vector<int64_t>> checked_;
  std::shared_ptr<const std::vector<int64_t>> slot_locations_;
  std::shared_ptr<const std::map<std::string, std::string>> painting_mapping_;
  std::shared_ptr<const std::map<int, SunwarpMapping>> sunwarp_mapping_;
  std::shared_ptr<const DataStoragePart> data_storage_;
  std::shared_ptr<const ReceivedPart> received_;
  std::shared_ptr<const PlayersPart> player_names_;
  std::shared_ptr<const HintsPart> hints_;
  std::shared_ptr<const NamesPart> game_names_;
};
