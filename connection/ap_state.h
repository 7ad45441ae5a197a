#pragma once

// APState: the one process-wide link to the Archipelago server. It keeps what the server has told
// the tracker about the slot (received items, checked locations, the slot's options and the
// watched data-storage values) and, in the connection members, the client that tells it.
//
// Connection threads: Connect runs on the user-interface thread. The first Connect starts the poll
// thread, detached and never stopped, which polls the current client every 100 ms with
// client_lock held; every client handler runs inside that poll, one at a time. Handlers therefore
// never take client_lock and never wait for the user-interface thread: they reach the window only
// through the FrameLink calls that queue work.
//
// Threads: the slot state is written on the poll thread by the handlers' work below (and by
// Connect on the user-interface thread), and read through the accessors of connection/slot_state.h
// on the user-interface thread and by the reachability computation on either thread. It has its
// own lock, slot_mutex, which each update and each accessor takes for a few instructions; nothing
// is called while it is held, so it is never held across the refresh step, and the accessors work
// from inside handlers that hold the client lock (which never guards the slot state).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "connection/ap_client/network_item.h"
#include "connection/slot_state.h"

class APClient;
class FrameLink;

class APState {
 public:
  static constexpr int kDefaultMasteryRequirement = 21;
  static constexpr int kDefaultLevel2Requirement = 223;
  // The client status the server keeps for a slot that has reached its goal.
  static constexpr int kGoalClientStatus = 30;

  APState();
  ~APState();
  APState(const APState&) = delete;
  APState& operator=(const APState&) = delete;

  // --- Slot state work done for the handlers (poll thread, or Connect) ---

  // Room info: the server sends the slot's whole item list after every (re)connection.
  void ClearInventory();
  // ReceivedItems: one more copy of each item, in order; logs "Item: <id>" for each.
  void CountReceivedItems(const std::vector<NetworkItem>& items);
  // Checked locations: adds each id; logs "Location: <id>" for each, also for repeats.
  void RecordCheckedLocations(const std::vector<int64_t>& location_ids);
  // Slot connected: the thirteen options and the painting and sunwarp mappings from slot_data.
  // Never throws; a missing or unusable value keeps its default and is logged once.
  void ReadSlotOptions(const nlohmann::json& slot_data);
  // Connect: the slot state as a fresh connection starts it. data_storage_prefix and
  // tracked_keys are kept.
  void ResetSlotState();

  // --- Data storage work done for the handlers ---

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

  std::vector<std::string> GetTrackedKeys() const;
  std::string GetDataStoragePrefix() const;
  // Every copy of every item received since the last room info, added up.
  int GetReceivedItemCount() const;

  // --- Connection lifecycle ---

  // The window that receives status texts, redraw requests and error boxes. Set once on the
  // user-interface thread before any Connect; null unregisters it and waits for a call to it that
  // is under way on the poll thread.
  void SetTrackerFrame(FrameLink* frame);
  // User-interface thread. Replaces any old client with a new one for this server and slot, then
  // waits (at most 100 steps of 100 ms) until the slot is accepted or refused; on a time-out it
  // shows the "Connection failed" box itself. Reports only through status texts, the log and boxes.
  void Connect(std::string server, std::string player, std::string password);
  // After every change of the slot state, on the poll thread inside a handler or on the
  // user-interface thread: recomputes reachability and asks the window to redraw.
  void RefreshTracker();
  // One step of the poll thread: polls the current client, if any, with client_lock held, and
  // logs whatever a handler throws. Not from inside a handler.
  void PollOnce();
  // Whether a client exists: none before the first Connect and after a time-out. Takes
  // client_lock, so not from inside a handler.
  bool HasClient() const;

 private:
  using DataStorageValue = std::variant<bool, int>;

  // The accessors of connection/slot_state.h read the members below under slot_mutex.
  friend bool HasItem(int item_id, int quantity);
  friend bool IsLocationChecked(int location_id);
  friend bool IsLocationIncluded(int classification);
  friend DoorShuffle GetDoorShuffle();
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
  friend const std::map<int, SunwarpMapping>& GetSunwarpMapping();
  friend bool HasAchievement(const std::string& achievement_name);
  friend bool IsHuntPanelSolved(int location_id);
  friend bool HasReachedGoal();

  // The thirteen options of a slot, at the defaults a fresh connection has.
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
  };
  // Everything one slot_data gives, worked out before the lock is taken.
  struct SlotData;
  static SlotData ParseSlotData(const nlohmann::json& slot_data);
  void StoreSlotDataLocked(const SlotData& read);

  // One member's value, or one option's, read under the slot-state lock.
  template <typename T>
  T Read(T APState::*member) const {
    std::lock_guard lock(slot_mutex);
    return this->*member;
  }
  template <typename T>
  T ReadOption(T SlotOptions::*option) const {
    std::lock_guard lock(slot_mutex);
    return options.*option;
  }
  std::optional<DataStorageValue> StoredValueLocked(const std::string& key) const;

  // False, logged, when the thread cannot be started; the next Connect tries again.
  bool StartPollThread();
  // Called with client_lock held, on the new client.
  void RegisterHandlers(const std::string& player, const std::string& password);
  // With client_lock held: resets and destroys the client, if any.
  void DestroyClientLocked();
  void OnRoomInfo(const std::string& player, const std::string& password);
  void OnSlotConnected(const nlohmann::json& slot_data);
  void OnSlotRefused(const std::vector<std::string>& errors);
  void TimeOut();
  // At process exit: keeps the poll thread away from the client for good, so that it touches
  // nothing that exit destroys. Never from inside a handler.
  void StopPollingAtExit();

  // The three ways to the window, each a no-op while no frame is registered.
  void SetStatusMessage(std::string text);
  void QueueConnectionError(std::string text);
  void ShowConnectionError(std::string text);

  // The current client; null before the first connect and after a time-out. Guarded by
  // client_lock: created, reset, destroyed and polled only under it.
  std::unique_ptr<APClient> client;
  // The one-time set-up of the first Connect is done. User-interface thread only.
  bool initialized = false;
  // Not owned. Guarded by frame_mutex, which is held across each call to it (they only queue
  // work), except the modal ShowConnectionError on the user-interface thread.
  FrameLink* tracker_frame = nullptr;
  std::mutex frame_mutex;
  // Guards client. Lock order: client_lock, then frame_mutex, then slot_mutex.
  mutable std::mutex client_lock;
  // The server has accepted the slot. Written on the poll thread (and at a time-out), read by the
  // waiting Connect.
  std::atomic<bool> connected{false};
  // The current attempt has its answer: accepted, refused or timed out.
  std::atomic<bool> connection_settled{false};
  // The process is exiting and client_lock is held for good.
  std::atomic<bool> polling_stopped_at_exit{false};

  // Guards every member below; a leaf lock: nothing is called and nothing is logged while it is
  // held.
  mutable std::mutex slot_mutex;

  // Written at every slot connection (poll thread); kept by Connect.
  std::string data_storage_prefix;
  // Built once by the first Connect (user-interface thread) before the poll thread has a client.
  std::vector<std::string> tracked_keys;
  // Written at every slot connection; emptied by Connect.
  std::string victory_data_storage_key;

  // Emptied at every room info, counted up by ReceivedItems.
  std::map<int64_t, int> inventory;
  // Grows with the checked-locations handler; emptied by Connect.
  std::set<int64_t> checked_locations;
  // Full key to the last bool or int received for it; emptied by Connect.
  std::map<std::string, DataStorageValue> data_storage;

  // The thirteen option members, door_shuffle to sunwarp_shuffle: defaults from creation and
  // after every Connect, read at every slot connection.
  SlotOptions options;

  // Entrance painting id to exit painting id.
  std::map<std::string, std::string> painting_mapping;
  // Entrance sunwarp index to its pair. GetSunwarpMapping hands out a reference to this map.
  std::map<int, SunwarpMapping> sunwarp_mapping;
};

// The process-wide APState, created on first use (thread-safe) and never destroyed: the detached
// poll thread may still be running when the process exits.
APState& GetAPState();

// How the main window starts a connection: Connect of the process-wide APState.
void APConnect(std::string server, std::string player, std::string password);
