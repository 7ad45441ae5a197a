#pragma once

// What the server has told the tracker about the player's slot: received items, checked
// locations, the slot's options and the data-storage values. Written on the poll thread by the
// connection handlers (and by Connect on the user-interface thread), read on the user-interface
// thread by the views and by the reachability computation on either thread.
//
// The free accessors answer the questions the views and the reachability computation ask;
// SlotState holds the values and the updates the connection makes to them. Each accessor and
// each update takes the slot-state lock for a few instructions; nothing is called while it is
// held, so every accessor works from inside the connection's handlers.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "slot_state/hints.h"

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
};

bool HasItem(int item_id, int quantity);
// Every item received since the last room info with its number of copies, sorted by id.
std::vector<std::pair<int64_t, int>> GetInventory();
bool IsLocationChecked(int location_id);
bool IsLocationIncluded(int classification);
DoorShuffle GetDoorShuffle();  // "shuffle_doors" as the server sent it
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
// Whether the slot keeps the locations that need the postgame; true for older slot data, which
// has no "shuffle_postgame" and always keeps them.
bool IsPostgameShuffled();
bool IsSpeedBoostMode();
std::map<std::string, std::string> GetPaintingMapping();
// A copy, taken under the lock: the poll thread may empty the map at any time (a new room, a
// refusal), also while a reachability computation or a trial reads it on another thread.
std::map<int, SunwarpMapping> GetSunwarpMapping();

// The status text for a slot whose options the loaded world cannot describe (panel shuffle with
// a world file that has no panel doors), or empty when the world fits. Loads the world if nothing
// has yet.
std::string GetWorldMismatchMessage();

bool HasAchievement(const std::string& achievement_name);
bool IsHuntPanelSolved(int location_id);
bool HasReachedGoal();

// Whether the location is one of the slot's. Once a Connected has named the slot's locations (its
// missing and checked ones), until the next reset: whether the server named this id. Before
// that: whether the location checks include the classification (IsLocationIncluded).
bool IsSlotLocation(int location_id, int classification);
// Whether a Connected has named the slot's locations since the last reset.
bool HasSlotLocationList();
// Whether the slot state is a slot's: a Connected's slot_data has been read since the last reset.
// Before the first accepted connection, and from a refusal or a new attempt on, it is not, and its
// options are only the defaults that no slot has: the views then show no reach.
bool HasSlot();

// The game a connection was accepted in, as the server described it.
struct SlotGame {
  std::string server_version;  // "0.6.2"
  std::string seed_name;
  std::string slot_name;
  int slot = -1;
  std::string server = {};  // the server's address as the user typed it
};

// One entry of the slot's item list, as a ReceivedItems packet gave it.
struct ReceivedItem {
  int64_t item_id = 0;
  int64_t location_id = 0;  // in the sender's world; -1 an admin send, -2 starting inventory
  int sender = 0;           // the slot whose world held the item; 0 the server
  int64_t index = 0;        // position in the slot's item list
  friend bool operator==(const ReceivedItem&, const ReceivedItem&) = default;
};

// The slot's item list as far as it has arrived, for the window's list of received items.
struct ReceivedItemList {
  // Changes whenever the list starts afresh (another game, a new Connect); entries are only
  // appended between two changes.
  uint64_t generation = 0;
  std::vector<ReceivedItem> items;  // in the order of the slot's list, oldest first
  size_t total = 0;                 // entries in the whole list
};

class SlotState {
 public:
  static constexpr int kDefaultMasteryRequirement = 21;
  static constexpr int kDefaultLevel2Requirement = 223;
  // The client status the server keeps for a slot that has reached its goal.
  static constexpr int kGoalClientStatus = 30;

  SlotState();
  SlotState(const SlotState&) = delete;
  SlotState& operator=(const SlotState&) = delete;

  // Room info: the server sends the slot's whole item list after every (re)connection.
  void ClearInventory();
  // ReceivedItems: one more copy of each item, in order; logs "Item: <id>" for each, or for a
  // batch of more than kItemsLoggedOneByOne one line with the count and the first and last ids.
  void CountReceivedItems(const std::vector<int64_t>& item_ids);
  static constexpr size_t kItemsLoggedOneByOne = 100;
  // ReceivedItems with what the items are and who sent them: counts them as CountReceivedItems
  // does and keeps them in the slot's item list by their index. The list stays when a new socket
  // sends the whole list again, so an item the list holds at the same index is the same item.
  void RecordReceivedItems(const std::vector<ReceivedItem>& items);
  // The item list's generation, and its entries from position `first` on.
  ReceivedItemList GetReceivedItems(size_t first = 0) const;
  // Connected: the names of the slots of the player's team.
  void SetPlayerNames(std::map<int, std::string> names_by_slot);
  // The name of a slot of the player's team; empty when the server has named none.
  std::string GetPlayerName(int slot) const;
  // Checked locations: adds each id; logs "Location: <id>" for each, also for repeats.
  void RecordCheckedLocations(const std::vector<int64_t>& location_ids);
  // Slot connected: the options and the painting and sunwarp mappings from slot_data; from now
  // until the next reset the state is a slot's (HasSlot). Never throws; a missing or unusable
  // value keeps its default and is logged once.
  void ReadSlotOptions(const nlohmann::json& slot_data);
  // Connect: the slot state as a fresh connection starts it. data_storage_prefix and
  // tracked_keys are kept.
  void ResetSlotState();

  // Room info of a new socket, before its Connected. When the seed is not the one of the last
  // accepted connection, another game runs behind the address: the whole slot state starts
  // empty (ResetSlotState) and true is returned. Otherwise only the inventory is emptied, since
  // the server sends the slot's whole item list again.
  bool StartRoom(const std::string& seed_name);
  // Slot connected: the game the slot state now belongs to.
  void SetGame(SlotGame game);
  SlotGame GetGame() const;
  // Connected: the slot's own locations are the packet's missing and checked ones, and its
  // checked set becomes the packet's checked ones (a reconnect may bring fewer than before).
  // Each id the world does not know is logged, once per process.
  void ReadConnectedLocations(const std::vector<int64_t>& missing_locations,
                              const std::vector<int64_t>& checked_locations);
  // The slot's own locations in ascending order; empty before a Connected has named them.
  std::vector<int64_t> GetSlotLocations() const;

  // First Connect: the key suffixes to watch, from the world's achievements and area locations.
  // Loads the world if nothing has yet, so it throws what a failed load throws.
  void BuildTrackedKeys();
  // Slot connected: "Lingo_<slot>_".
  void SetDataStoragePrefix(int slot);
  // Slot connected: sets the goal key "_read_client_status_<team>_<slot>" and returns every full
  // key to ask for and subscribe to (prefix + each tracked key, then the goal key).
  std::vector<std::string> SetVictoryKeyAndMakeKeyList(int team, int slot);
  // SetReply: keeps a bool, or a number as an int truncated toward zero; ignores anything else.
  void StoreDataStorageValue(const std::string& key, const nlohmann::json& value);
  // Retrieved: StoreDataStorageValue for every entry, in key order.
  void StoreRetrievedValues(const std::map<std::string, nlohmann::json>& values);

  // Slot connected: our team and slot, which name the hints key, and the game of each slot of the
  // team (their names are SetPlayerNames'). Another slot's hints are dropped.
  void SetHintSlot(int team, int slot, std::map<int, std::string> games_by_slot);
  // "_read_hints_<team>_<slot>" since the last slot connection; empty before one.
  std::string GetHintsKey() const;
  // Retrieved or SetReply of the hints key: the slot's hints from now on (ReadHints), logged
  // with how many there are and how many entries were skipped. A value that is neither a list nor
  // null keeps the hints held.
  void StoreHints(const nlohmann::json& value);
  // A game's names, from its data package or the cache, in place of any older ones of the game.
  // False when the names of all the games held would then take more than kMostNameBytes
  // (GameNamesBytes): the game is left without names, and its package with that checksum is not
  // wanted again (NeedsGameNames) until the slot state is reset.
  bool StoreGameNames(GameNames names);
  // Whether the game's names with this checksum are still to be fetched: neither held (an empty
  // checksum never says they are) nor refused.
  bool NeedsGameNames(const std::string& game_name, const std::string& checksum) const;

  std::vector<std::string> GetTrackedKeys() const;
  std::string GetDataStoragePrefix() const;
  // Every copy of every item received since the last room info, added up.
  int GetReceivedItemCount() const;

 private:
  using DataStorageValue = std::variant<bool, int>;

  // The accessors above read the members below under mutex.
  friend bool HasItem(int item_id, int quantity);
  friend std::vector<std::pair<int64_t, int>> GetInventory();
  // Every item received since the last room info with its number of copies, sorted by id.
  std::vector<std::pair<int64_t, int>> GetInventory();
  friend bool IsLocationChecked(int location_id);
  friend bool IsLocationIncluded(int classification);
  friend DoorShuffle GetDoorShuffle();
  friend DoorOptions GetDoorOptions();
  friend bool IsPostgameShuffled();
  friend bool IsSpeedBoostMode();
  friend bool IsColorShuffle();
  friend bool IsPaintingShuffle();
  friend int GetMasteryRequirement();
  friend int GetLevel2Requirement();
  friend VictoryCondition GetVictoryCondition();
  friend bool IsEarlyColorHallways();
  friend bool IsPilgrimageEnabled();
  friend bool PilgrimageAllowsRoofAccess();
  friend bool PilgrimageAllowsPaintings();
  friend SunwarpAccess GetSunwarpAccess();
  friend bool IsSunwarpShuffle();
  friend std::map<std::string, std::string> GetPaintingMapping();
  friend std::map<int, SunwarpMapping> GetSunwarpMapping();
  friend bool HasAchievement(const std::string& achievement_name);
  friend bool IsHuntPanelSolved(int location_id);
  friend bool HasReachedGoal();
  friend bool IsSlotLocation(int location_id, int classification);
  friend bool HasSlotLocationList();
  friend bool HasSlot();
  friend std::optional<HintView> GetHintAt(int64_t location_id);
  friend std::vector<HintView> GetReceivedHints();

  // The options of a slot, at the defaults a fresh connection has: the thirteen that every
  // slot_data holds, then the three of newer slot data, and the door option normalised.
  struct SlotOptions {
    DoorShuffle door_shuffle = kDoorShuffleNone;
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
    bool shuffle_postgame = true;
    bool speed_boost_mode = false;
    DoorOptions door_options;
  };
  // Everything one slot_data gives, worked out before the lock is taken.
  struct SlotData;
  static SlotData ParseSlotData(const nlohmann::json& slot_data);
  void StoreSlotDataLocked(const SlotData& read);

  // One member's value, or one option's, read under the lock.
  template <typename T>
  T Read(T SlotState::*member) const {
    std::lock_guard lock(mutex);
    return this->*member;
  }
  template <typename T>
  T ReadOption(T SlotOptions::*option) const {
    std::lock_guard lock(mutex);
    return options.*option;
  }
  std::optional<DataStorageValue> StoredValueLocked(const std::string& key) const;
  // A hint with the names of its item, location and players as far as they are known.
  HintView ViewLocked(const Hint& hint) const;

  // Guards every member below; a leaf lock: nothing is called and nothing is logged while it is
  // held.
  mutable std::mutex mutex;

  // Written at every slot connection (poll thread); kept by ResetSlotState.
  std::string data_storage_prefix;
  // Built once by the first Connect (user-interface thread) before the poll thread has a client.
  std::vector<std::string> tracked_keys;
  // Written at every slot connection; emptied by ResetSlotState.
  std::string victory_data_storage_key;

  // Emptied at every room info, counted up by ReceivedItems.
  std::map<int64_t, int> inventory;
  // Grows with the checked-locations handler; emptied by ResetSlotState.
  std::set<int64_t> checked_locations;
  // Full key to the last bool or int received for it; emptied by ResetSlotState.
  std::map<std::string, DataStorageValue> data_storage;

  // The option members: defaults from creation and after every ResetSlotState, read at every slot
  // connection.
  SlotOptions options;
  // The options above were read from a slot's slot_data; cleared by ResetSlotState.
  bool slot_options_read = false;

  // Entrance painting id to exit painting id.
  std::map<std::string, std::string> painting_mapping;
  // Entrance sunwarp index to its pair.
  std::map<int, SunwarpMapping> sunwarp_mapping;

  // The slot's own locations as the last Connected named them, sorted and unique; valid while
  // slot_locations_known. Both emptied by ResetSlotState.
  std::vector<int64_t> slot_locations;
  bool slot_locations_known = false;
  // The last accepted connection's game; emptied by ResetSlotState.
  SlotGame game;
  // The slot's item list by index; emptied by ResetSlotState, which also moves the generation on.
  std::vector<ReceivedItem> received_items;
  uint64_t received_items_generation = 0;
  // Written at every slot connection; emptied by ResetSlotState.
  std::map<int, std::string> player_names;
  // Hints: written at every slot connection and with each hints value; emptied by ResetSlotState.
  int hint_team = -1;
  int hint_slot = -1;
  std::string hints_key;
  std::vector<Hint> hints;
  // Location id to the first hint at it whose finding player is our slot.
  std::unordered_map<int64_t, size_t> hints_at_locations;
  // The game of each slot of the team, by slot number.
  std::map<int, std::string> player_games;
  // Each game's names, from its data package; written whenever one arrives, shared with the
  // readers that asked for them. What each takes, by GameNamesBytes; and the games whose names
  // were refused for lack of room, with the checksum of the package refused.
  std::map<std::string, std::shared_ptr<const GameNames>> game_names;
  std::map<std::string, size_t> game_names_bytes;
  std::map<std::string, std::string> refused_game_names;

  // Ids of the slot's locations already logged as unknown to the world, sorted; kept for the
  // process.
  std::vector<int64_t> unknown_locations_logged;
};

// The process-wide slot state, created on first use (thread-safe) and never destroyed: the
// connection's detached poll thread may still update it while the process exits.
SlotState& GetSlotState();
