#pragma once

// Types shared by the protocol client's public interface and its parts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "connection/ap_client/network_item.h"

// The client version sent with the slot's credentials.
struct APVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
};

// "0.6.2".
inline std::string VersionText(const APVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.build);
}

// One player of the room, as the Connected packet lists them: its name for this session (an alias
// the player chose, else the slot's name), control characters escaped and cut for display.
struct NetworkPlayer {
  int team = 0;
  int slot = 0;
  std::string alias;
  // The player's game, as the Connected packet's slot_info names it; empty when it does not.
  std::string game;
};

enum class APClientState {
  kDisconnected,      // no socket; waiting to try again, or given up after a refusal or reset
  kSocketConnecting,  // opening the TCP connection, TLS and the WebSocket upgrade
  kSocketConnected,   // socket open, waiting for RoomInfo
  kRoomInfo,          // RoomInfo read; the slot may be connected (or was refused)
  kSlotConnected,     // the server accepted the slot
};

// How long the client waits for each step. The defaults suit a real server; tests shorten them.
struct APClientTimings {
  std::chrono::milliseconds reconnect_delay{1000};       // first wait before trying again
  std::chrono::milliseconds reconnect_delay_cap{15000};  // the wait doubles up to this
  std::chrono::milliseconds open_timeout{10000};         // TCP, TLS and WebSocket upgrade together
  std::chrono::milliseconds room_info_timeout{10000};    // from the open socket to RoomInfo
  std::chrono::milliseconds connect_reply_timeout{10000};  // from Connect to its answer
  std::chrono::milliseconds sync_interval{2000};           // least time between two Sync requests
  std::chrono::milliseconds keepalive_interval{15000};     // ping after this long without traffic
  std::chrono::milliseconds silence_limit{
      45000};  // drop the socket after this long without traffic
  // A connection that stayed open this long sets the reconnect delay back to its first value.
  std::chrono::milliseconds stable_connection{30000};
};

// What hints cost on the server and what the slot has to pay with, as far as the server has said.
struct APHintPoints {
  std::optional<int64_t> hint_cost;              // percent of the slot's locations; RoomInfo
  std::optional<int64_t> location_check_points;  // earned per location checked; RoomInfo
  std::optional<int64_t> hint_points;            // the slot's, from Connected; may be negative
};

using RoomInfoHandler = std::function<void()>;
using LocationCheckedHandler = std::function<void(const std::vector<int64_t>& locations)>;
using SlotDisconnectedHandler = std::function<void()>;
using SocketDisconnectedHandler = std::function<void()>;
using ItemsReceivedHandler = std::function<void(const std::vector<NetworkItem>& items)>;
using RetrievedHandler = std::function<void(const std::map<std::string, nlohmann::json>& values)>;
// original_value is null when the packet has none (the server's read-only status keys).
using SetReplyHandler = std::function<void(const std::string& key, const nlohmann::json& value,
                                           const nlohmann::json& original_value)>;
// slot_data as the server sent it: an object, or null when it left it out.
using SlotConnectedHandler = std::function<void(const nlohmann::json& slot_data)>;
using SlotRefusedHandler = std::function<void(const std::vector<std::string>& errors)>;
// Why connecting failed, as far as trying again will not mend it soon.
enum class APConnectionError {
  kUnreachable,      // every socket of a round of attempts failed to open
  kCertificate,      // the server's certificate did not verify
  kMalformedAnswer,  // the server's answer to Connect could not be read
  kBadAddress,       // the address cannot be used at all
};
// A RoomUpdate changed the hint points, the cost of a hint or the points per location.
using HintPointsHandler = std::function<void()>;
using ConnectionErrorHandler =
    std::function<void(APConnectionError kind, const std::string& message)>;
// A socket starts opening (no time), or the next attempt to open one is due at this time.
using AttemptHandler =
    std::function<void(std::optional<std::chrono::steady_clock::time_point> next_attempt)>;
// One game of a DataPackage packet: its name and its package object (item_name_to_id,
// location_name_to_id, checksum, ...), checked to be an object and nothing more.
using DataPackageHandler =
    std::function<void(const std::string& game, const nlohmann::json& package)>;
// After the games of one DataPackage packet: the server answers each GetDataPackage with one, in
// order, leaving out the games it has no package of.
using DataPackageAnsweredHandler = std::function<void()>;

struct APClientHandlers {
  RoomInfoHandler room_info;
  LocationCheckedHandler location_checked;
  SlotDisconnectedHandler slot_disconnected;
  SocketDisconnectedHandler socket_disconnected;
  ItemsReceivedHandler items_received;
  RetrievedHandler retrieved;
  SetReplyHandler set_reply;
  SlotConnectedHandler slot_connected;
  SlotRefusedHandler slot_refused;
  ConnectionErrorHandler connection_error;
  DataPackageHandler data_package;
  DataPackageAnsweredHandler data_package_answered;
  AttemptHandler attempt;
  HintPointsHandler hint_points;
};
