#pragma once

// The tracker's Archipelago protocol client: one slot on one server, over plain or TLS WebSocket,
// reconnecting by itself with a growing delay. Every network step and every handler call happens
// on the client's thread, one at a time: the thread in run(), which waits on the socket and the
// client's timers, or a caller that drives the client with poll(); after reset() no handler is
// ever called again.
//
// Only stop() and post() may be called from another thread; everything else belongs to the
// client's thread, and to one thread at a time. Handlers may call ConnectSlot, Get, SetNotify and
// reset; they must not destroy the client. An exception thrown by a handler leaves run() or
// poll(); the client stays consistent, and what was queued behind that handler runs when the
// loop is run again.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/ap_client/network_item.h"
#include "connection/ap_client/types.h"

class APClient {
 public:
  // Starts connecting by itself during the first polls. `server_address` is used as typed: with
  // "ws://" or "wss://" as given; without a scheme both are tried; without a port, 38281.
  // `cert_file_path` (may be empty) holds the certificates that TLS verifies the server against;
  // without it, or when it cannot be read, the system's trusted roots are used.
  APClient(std::string uuid, std::string game, const std::string& server_address,
           std::string cert_file_path, APClientTimings timings = {});
  ~APClient();
  APClient(const APClient&) = delete;
  APClient& operator=(const APClient&) = delete;

  // Does the network work that is ready and runs the handlers it causes, with a bounded amount of
  // work per call, and returns without waiting for more. For a caller that drives the client
  // itself: call it often (the server drops clients that do not answer its pings within 20 s).
  void poll();
  // Runs the client until stop(): waits on the socket and the client's timers (attempts, their
  // deadlines, the keepalive) and wakes for nothing else.
  void run();
  // Any thread. run() returns once the handler under way, if any, has returned; from then on
  // nothing of the client runs (poll() and run() return at once), and it is only to be destroyed.
  void stop();
  // Any thread. `work` runs on the client's thread after the work ready now, one at a time with
  // the handlers; `when` given, not before that time. Dropped after reset() and stop().
  void post(std::function<void()> work);
  void post_at(std::chrono::steady_clock::time_point when, std::function<void()> work);

  void set_room_info_handler(RoomInfoHandler handler);
  void set_location_checked_handler(LocationCheckedHandler handler);
  void set_slot_disconnected_handler(SlotDisconnectedHandler handler);
  void set_socket_disconnected_handler(SocketDisconnectedHandler handler);
  void set_items_received_handler(ItemsReceivedHandler handler);
  void set_retrieved_handler(RetrievedHandler handler);
  void set_set_reply_handler(SetReplyHandler handler);
  void set_slot_connected_handler(SlotConnectedHandler handler);
  void set_slot_refused_handler(SlotRefusedHandler handler);
  // Why connecting failed: every socket of a round of attempts failed to open (refused, no such
  // host, no answer in time; the reasons as the socket layer gave them), the server's certificate
  // did not verify, or its answer to Connect was malformed. The message is a sentence for the
  // user; the client goes on trying with its usual delays.
  void set_connection_error_handler(ConnectionErrorHandler handler);
  // Each game of a DataPackage packet that answers GetDataPackage.
  void set_data_package_handler(DataPackageHandler handler);
  // After each DataPackage packet, once its games have come to the handler above.
  void set_data_package_answered_handler(DataPackageAnsweredHandler handler);
  // Each round of attempts to open a socket as it starts, and the time of the next round once
  // one is planned.
  void set_attempt_handler(AttemptHandler handler);
  // A RoomUpdate changed what get_hint_points() answers.
  void set_hint_points_handler(HintPointsHandler handler);

  // Sends Connect. False when not ready for it: no RoomInfo yet on this socket, or an answer still
  // pending. Called while the slot is already connected, it reopens the socket instead (so that a
  // new RoomInfo marks where the program's item count restarts) and returns false.
  bool ConnectSlot(const std::string& name, const std::string& password, int items_handling,
                   const std::vector<std::string>& tags, APVersion version);
  // From the last Connected packet; -1 before the first one.
  int get_team_number() const;
  int get_player_number() const;
  // From the last Connected packet: the slot's unchecked and checked locations, which together
  // are the slot's own. Valid inside the slot-connected handler.
  const std::vector<int64_t>& get_missing_locations() const;
  const std::vector<int64_t>& get_checked_locations() const;
  // Every player of the room, as the last Connected (or a later RoomUpdate) listed them, with
  // the games that Connected named.
  const std::vector<NetworkPlayer>& get_players() const;
  // From this socket's RoomInfo: the seed's name, with control characters escaped and cut to
  // 200 bytes (empty when the server sent none), and the server's version. Valid inside the
  // room-info handler and after it.
  std::string get_seed_name() const;
  APVersion get_server_version() const;
  // From this socket's RoomInfo: the version of Archipelago that generated the game.
  APVersion get_generator_version() const;
  // What a hint costs (RoomInfo) and the slot's hint points (Connected), as the RoomUpdates since
  // have changed them; each absent until the server has said.
  const APHintPoints& get_hint_points() const;
  // From this socket's RoomInfo: the room's games, and the checksums of their data packages
  // (only games that have one; names and checksums longer than 400 bytes are left out).
  const std::vector<std::string>& get_room_games() const;
  const std::map<std::string, std::string>& get_datapackage_checksums() const;
  // Data-storage requests; false unless the slot is connected.
  bool Get(const std::vector<std::string>& keys);
  bool SetNotify(const std::vector<std::string>& keys);
  // Sends GetDataPackage for these games; false before RoomInfo. Each game of the answer comes to
  // the data-package handler.
  bool GetDataPackage(const std::vector<std::string>& games);
  // Sends a chat message to the room (Say); false unless the slot is connected.
  bool Say(const std::string& text);
  // Closes the connection for good.
  void reset();

  APClientState state() const;
  // Whether the client will open a socket again by itself: false after reset, after a refused
  // slot's socket closed, and for an address that cannot work. Lets a socket-disconnected
  // handler tell a coming reconnect from the end of the road.
  bool will_reconnect() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};
