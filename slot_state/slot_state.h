#pragma once

// SlotState: what the server has told the tracker about the player's slot (received items,
// checked locations, the slot's options, the data-storage values, hints and the names they are
// shown with) and the updates the connection makes to it. Written on the network thread by the
// connection handlers (and by Connect on the user-interface thread); read by everyone else
// through snapshots (slot_snapshot.h): a reader asks for the state as it is now and works from
// that, holding no lock.
//
// Each update takes the slot-state lock for a few instructions and then tells the change
// listeners, outside the lock; Snapshot takes the lock only to hand out the snapshot of the
// latest change, made whole from the parts that changed since the one before.

#include <atomic>
#include <cstdint>
#include <functional>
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
#include "slot_state/slot_snapshot.h"

class SlotState {
 public:
  static constexpr int kDefaultMasteryRequirement = ::kDefaultMasteryRequirement;
  static constexpr int kDefaultLevel2Requirement = ::kDefaultLevel2Requirement;
  static constexpr int kGoalClientStatus = ::kGoalClientStatus;

  SlotState();
  SlotState(const SlotState&) = delete;
  SlotState& operator=(const SlotState&) = delete;

  // Any thread. The state as of the latest change; the same object until the next change.
  std::shared_ptr<const SlotSnapshot> Snapshot() const;
  // Any thread, without waiting for the lock's other users: the number of the latest change
  // (what Snapshot()->version() would say).
  uint64_t Version() const { return version_.load(std::memory_order_acquire); }

  // Called after every change, on the thread that made it, outside the slot-state lock; it must
  // only take note (queue work, wake a thread) and never call back into the slot state's updates.
  using ChangeListener = std::function<void()>;
  // Returns the listener's number, for RemoveChangeListener.
  int AddChangeListener(ChangeListener listener);
  // Once this returns, the listener is not called any more and no call to it is under way.
  void RemoveChangeListener(int id);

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
  // Connected: the names of the slots of the player's team.
  void SetPlayerNames(std::map<int, std::string> names_by_slot);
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
  // the server sends the slot's whole item list again, and the state is syncing
  // (SlotSnapshot::IsSyncing) until the slot's values have come again.
  bool StartRoom(const std::string& seed_name);
  // Slot connected: the game the slot state now belongs to.
  void SetGame(SlotGame game);
  // Connected: the slot's own locations are the packet's missing and checked ones, and its
  // checked set becomes the packet's checked ones (a reconnect may bring fewer than before).
  // Each id the world does not know is logged, once per process.
  void ReadConnectedLocations(const std::vector<int64_t>& missing_locations,
                              const std::vector<int64_t>& checked_locations);

  // First Connect: the key suffixes to watch, from the world's achievements and area locations.
  // Loads the world if nothing has yet, so it throws what a failed load throws.
  void BuildTrackedKeys();
  // Slot connected, first of all: "Lingo_<slot>_". The slot's state is arriving from now on
  // (SlotSnapshot::IsSyncing) until the Retrieved that answers the request for its values.
  void SetDataStoragePrefix(int slot);
  // Slot connected: sets the goal key "_read_client_status_<team>_<slot>" and returns every full
  // key to ask for and subscribe to (prefix + each tracked key, then the goal key).
  std::vector<std::string> SetVictoryKeyAndMakeKeyList(int team, int slot);
  // SetReply: keeps a bool, or a number as an int truncated toward zero; ignores anything else.
  void StoreDataStorageValue(const std::string& key, const nlohmann::json& value);
  // Retrieved: StoreDataStorageValue for every entry, in key order. Ends the slot connection's
  // syncing.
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

 private:
  // The parts of the state, each published as a part of its own in the snapshots.
  enum Part : unsigned {
    kInventory = 1u << 0,
    kChecked = 1u << 1,
    kSlotLocations = 1u << 2,
    kPaintings = 1u << 3,
    kSunwarps = 1u << 4,
    kDataStorage = 1u << 5,
    kReceived = 1u << 6,
    kPlayers = 1u << 7,
    kHints = 1u << 8,
    kNames = 1u << 9,
    kScalars = 1u << 10,  // the options, the flags and the game, kept in the snapshot itself
    kAllParts = (1u << 11) - 1,
  };

  // Everything one slot_data gives, worked out before the lock is taken.
  struct SlotData;
  static SlotData ParseSlotData(const nlohmann::json& slot_data);
  void StoreSlotDataLocked(const SlotData& read);
  // CountReceivedItems, with more to change under the same lock.
  void CountReceivedItems(const std::vector<int64_t>& item_ids,
                          const std::function<void()>& also_locked);
  // StoreDataStorageValue and StoreRetrievedValues; `retrieved`: the answer to a Get.
  void StoreValues(const std::map<std::string, nlohmann::json>& values, bool retrieved);
  // StoreGameNames under the lock; what it replaces goes to `old`, to be freed after.
  bool StoreGameNamesLocked(std::shared_ptr<const GameNames>& shared, size_t bytes,
                            std::shared_ptr<const GameNames>& old);
  // With mutex held: the parts changed, and the state has a new version.
  void ChangedLocked(unsigned parts);
  // Tells the listeners; after a change, without mutex.
  void Notify();

  // Guards every member below; a leaf lock: nothing is called and nothing is logged while it is
  // held.
  mutable std::mutex mutex;

  // The latest change's number; written under mutex, read anywhere.
  std::atomic<uint64_t> version_{0};
  // The snapshot of the latest change, made by the first Snapshot after it, and the parts that
  // changed since the snapshot before (those are made anew; the others are shared with it).
  mutable std::shared_ptr<const SlotSnapshot> snapshot;
  mutable unsigned changed_parts = kAllParts;

  // Written at every slot connection (network thread); kept by ResetSlotState.
  std::string data_storage_prefix;
  // Built once by the first Connect (user-interface thread) before the network thread has a
  // client.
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
  // From a room info or a slot connection until its Retrieved; cleared by ResetSlotState.
  bool syncing = false;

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
  // snapshots. What each takes, by GameNamesBytes; and the games whose names were refused for
  // lack of room, with the checksum of the package refused.
  std::map<std::string, std::shared_ptr<const GameNames>> game_names;
  std::map<std::string, size_t> game_names_bytes;
  std::map<std::string, std::string> refused_game_names;

  // Ids of the slot's locations already logged as unknown to the world, sorted; kept for the
  // process.
  std::vector<int64_t> unknown_locations_logged;

  // Guards the listeners; held while they are called, so that removing one waits for its call.
  // Taken after mutex has been released, never with it.
  std::mutex listeners_mutex;
  std::map<int, ChangeListener> listeners;
  int next_listener = 1;
};

// The process-wide slot state, created on first use (thread-safe) and never destroyed: the
// connection's detached network thread may still update it while the process exits.
SlotState& GetSlotState();

// Of the process-wide slot state. Whether it is a slot's (SlotSnapshot::HasSlot).
bool HasSlot();
// Every slot_data key that SlotState::ReadSlotOptions reads.
const std::vector<std::string>& SlotDataKeysRead();
// The status text for a slot whose options the loaded world cannot describe (panel shuffle with
// a world file that has no panel doors), or empty when the world fits. Loads the world if nothing
// has yet.
std::string GetWorldMismatchMessage();
