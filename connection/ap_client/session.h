#pragma once

// The protocol state machine of one client across its sockets, without the network: it takes the
// transport's events in arrival order, checks and applies each packet, and runs the program's
// handlers one at a time from Dispatch. It asks for frames to be sent and sockets to be dropped
// through SessionLink. Single-threaded: everything happens on the client's thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connection/ap_client/packets.h"
#include "connection/ap_client/types.h"

namespace ap {

class SessionLink {
 public:
  virtual ~SessionLink() = default;
  // Sends one frame on the open socket; false when it could not be sent.
  virtual bool SendText(const std::string& text) = 0;
  // Drops the open socket at once; nothing more arrives from it.
  virtual void CloseSocket() = 0;
  // The socket's session is over; whether to open another one after the usual delay.
  virtual void SocketEnded(bool reconnect) = 0;
};

class APSession {
 public:
  using Clock = std::chrono::steady_clock;

  APSession(std::string uuid, std::string game, SessionLink& link, APClientTimings timings);

  APClientHandlers handlers;

  // Transport events, queued in arrival order and handled by Dispatch.
  void QueueOpened();
  void QueueText(std::string text);
  void QueueBinary(std::size_t bytes);
  void QueueClosed(std::string reason);
  // Bytes of frames queued and not yet handled.
  std::size_t queued_bytes() const { return queued_bytes_; }
  bool idle() const;

  // Deadlines: RoomInfo after the open, the answer to Connect, a Sync that had to wait.
  void Tick();
  // When Tick next has something to do, if it ever will as things stand.
  std::optional<Clock::time_point> next_deadline() const;
  // Handles queued events and runs handlers, stopping when idle, after `max_steps` steps (one
  // packet, one event or one handler call each) or after about `max_time`. An exception from a
  // handler passes through; what was queued behind it stays queued for the next call.
  void Dispatch(std::size_t max_steps, Clock::duration max_time);

  bool ConnectSlot(const std::string& name, const std::string& password, int items_handling,
                   const std::vector<std::string>& tags, APVersion version);
  bool Get(const std::vector<std::string>& keys);
  bool SetNotify(const std::vector<std::string>& keys);
  // Asks for the data packages of these games; allowed from RoomInfo on.
  bool GetDataPackage(const std::vector<std::string>& games);
  // Sends a chat message; allowed once the slot is connected.
  bool Say(const std::string& text);
  // Ends the socket's session on our own decision: the socket is closed, the disconnect handlers
  // run and a reconnect follows, unless the slot was refused on that socket.
  void DropSocket(const std::string& reason);
  // Hands the program a failure that trying again will not mend (the connection-error handler).
  void ReportConnectionError(APConnectionError kind, std::string message);
  // Tells the program that a socket starts opening (no time) or when the next attempt is due
  // (the attempt handler).
  void ReportAttempt(std::optional<Clock::time_point> next_attempt);
  // No handler runs after this, and nothing more is sent.
  void Stop();

  APClientState state() const { return state_; }
  int team() const { return team_; }
  int slot() const { return slot_; }
  // From the socket's RoomInfo: the seed's name, with control characters escaped (empty when
  // the server sent none), and the server's version.
  const std::string& seed_name() const { return seed_name_; }
  APVersion server_version() const { return server_version_; }
  // From the socket's RoomInfo: the version of Archipelago that generated the game (all zero when
  // the server did not say).
  APVersion generator_version() const { return generator_version_; }
  // From RoomInfo, Connected and the RoomUpdates since: what a hint costs and the slot's points.
  const APHintPoints& hint_points() const { return hint_points_; }
  // From the last Connected: the slot's unchecked and checked locations.
  const std::vector<int64_t>& missing_locations() const { return missing_locations_; }
  const std::vector<int64_t>& checked_locations() const { return checked_locations_; }
  // From the last Connected, and the RoomUpdate that follows a change of alias: every player of
  // the room, with the game that the Connected packet's slot_info names for each.
  const std::vector<NetworkPlayer>& players() const { return players_; }
  // From the socket's RoomInfo: the room's games and their data packages' checksums (only the
  // games that have one).
  const std::vector<std::string>& room_games() const { return room_games_; }
  const std::map<std::string, std::string>& datapackage_checksums() const {
    return datapackage_checksums_;
  }

 private:
  struct Event {
    enum class Kind { kOpened, kText, kBinary, kClosed };
    Kind kind;
    std::string text;  // the frame, or the reason of a close
    std::size_t bytes = 0;
  };

  bool FramePending() const;
  void HandleEvent(Event& event);
  // `items` holds the packet's item list when the frame reader has already read it.
  void HandlePacket(nlohmann::json& packet, std::vector<NetworkItem>* items);
  bool SlotAccepted(const char* packet_name);
  void OnRoomInfo(const nlohmann::json& packet);
  void OnConnected(nlohmann::json& packet);
  void OnConnectionRefused(nlohmann::json& packet);
  void OnReceivedItems(nlohmann::json& packet, std::vector<NetworkItem>* read);
  void OnRoomUpdate(nlohmann::json& packet);
  void OnRetrieved(nlohmann::json& packet);
  void OnSetReply(nlohmann::json& packet);
  void OnDataPackage(nlohmann::json& packet);
  void OnInvalidPacket(const nlohmann::json& packet);
  void OnUnknown(const nlohmann::json& packet);
  void DeliverItems(std::vector<NetworkItem> items, std::size_t first, int64_t first_index);
  void RequestSync();
  void SendSync();
  void SocketLost(const std::string& reason, bool reconnect);
  void Call(std::function<void()> call);
  void LogProblem(const std::string& line);

  const std::string uuid_;
  const std::string game_;
  SessionLink& link_;
  const APClientTimings timings_;

  APClientState state_ = APClientState::kDisconnected;
  bool stopped_ = false;
  bool connect_pending_ = false;
  bool refused_ = false;
  int team_ = -1;
  int slot_ = -1;
  std::string seed_name_;
  APVersion server_version_;
  APVersion generator_version_;
  APHintPoints hint_points_;
  std::vector<int64_t> missing_locations_;
  std::vector<int64_t> checked_locations_;
  std::vector<NetworkPlayer> players_;
  std::vector<std::string> room_games_;
  std::map<std::string, std::string> datapackage_checksums_;
  // Items handed to the program since this socket's RoomInfo.
  std::size_t delivered_ = 0;
  Clock::time_point room_info_deadline_;
  Clock::time_point connect_deadline_;
  bool sync_wanted_ = false;
  Clock::time_point next_sync_allowed_;

  std::deque<Event> inbound_;
  std::size_t queued_bytes_ = 0;
  Frame frame_;  // the frame whose packets are being handled
  std::size_t frame_bytes_ = 0;
  std::size_t next_packet_ = 0;
  std::deque<std::function<void()>> calls_;

  std::set<std::string> unknown_commands_seen_;
  Clock::time_point log_window_start_;
  int logged_in_window_ = 0;
  int suppressed_in_window_ = 0;
};

}  // namespace ap
