#pragma once

// A stand-in for the Archipelago server in tests: a real WebSocket server (plain, or TLS when a
// certificate and key are given) on 127.0.0.1, running on a thread of its own and speaking
// enough of the protocol for one room. It sends RoomInfo on every new socket, checks Connect as
// the reference server does (answering Connected, then ReceivedItems from index 0, or
// ConnectionRefused), answers Get, SetNotify, Sync and GetDataPackage, and records every packet it
// receives.
// Tests script the rest: new items, RoomUpdates, data-storage changes, raw (even hostile) frames,
// dropped sockets, and a stop and restart on the same port.
//
// Every method may be called from any thread; each returns once the server thread has done it.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ap_test {

struct ServerItem {
  int64_t item = 0;
  int64_t location = -1;  // -1 an admin send, -2 starting inventory
  int player = 0;         // the world that held it; equal to the slot for its own world
  int flags = 0;
};

struct ServerSlot {
  std::string name = "Player";
  std::string game = "Lingo";
  int team = 0;
  int slot = 1;
  nlohmann::json slot_data = nlohmann::json::object();
  std::vector<ServerItem> items;
  std::vector<int64_t> checked_locations;
  std::vector<int64_t> missing_locations;
  // Merged over the Connected packet built from the members above (a real server's packet, say).
  nlohmann::json connected_fields = nlohmann::json::object();
};

struct ServerOptions {
  std::vector<ServerSlot> slots = {ServerSlot{}};
  std::string password;  // the room's password; empty for none
  std::map<std::string, nlohmann::json> data_storage;
  // Game to its data package ({"item_name_to_id": ..., "location_name_to_id": ..., "checksum":
  // ...}), answered to GetDataPackage; RoomInfo lists these games too, with their checksums.
  std::map<std::string, nlohmann::json> data_packages;
  // Both set: the port speaks TLS only.
  std::string tls_cert_file;
  std::string tls_key_file;
  uint16_t port = 0;  // 0 picks a free one
  std::string seed_name = "vantrel-test-seed";
  std::array<int, 3> minimum_version = {0, 1, 6};  // lower client versions are refused
  // The version RoomInfo names. From 0.6.0 on the room behaves as those servers do: SetReply
  // names the slot that set the key, a check's RoomUpdate shares its frame with PrintJSON
  // packets, and a socket that did not negotiate compression gets a PrintJSON warning without
  // "type" in a frame of its own after Connected.
  std::array<int, 3> server_version = {0, 5, 0};
  // What RoomInfo says a hint costs (percent of a slot's locations) and what a check earns.
  int hint_cost = 10;
  int location_check_points = 1;
  bool send_room_info = true;         // false: stay silent after the upgrade
  bool answer_connect = true;         // false: record Connect and never answer it
  bool drop_after_connected = false;  // true: close each socket right after its Connected
};

struct ReceivedPacket {
  int connection = 0;  // 1 for the first socket accepted, 2 for the next, ...
  nlohmann::json packet;
};

class APTestServer {
 public:
  // Starts listening at once; throws std::runtime_error when it cannot.
  explicit APTestServer(ServerOptions options = {});
  ~APTestServer();
  APTestServer(const APTestServer&) = delete;
  APTestServer& operator=(const APTestServer&) = delete;

  uint16_t port() const;
  // "127.0.0.1:<port>", as a user would type it.
  std::string address() const;

  // Closes the listener and every socket; Start listens again on the same port.
  void Stop();
  bool Start();
  // Closes every client socket with a normal close; keeps listening.
  void DropClients();
  // Another room behind the same port from now on (a restarted server, perhaps with another
  // game): the slots, data storage, seed and versions of `options`; the port and TLS stay.
  // Logged-in sockets are logged out; DropClients makes the clients come back to it.
  void ReplaceRoom(ServerOptions options);

  // Appends items to the slot's list (the first slot when the name is empty) and, when announce
  // is set, sends each logged-in socket of the slot a ReceivedItems with its new tail.
  void SendItems(const std::vector<ServerItem>& items, bool announce = true,
                 const std::string& slot_name = "");
  // Adds checked locations and sends the slot's sockets a RoomUpdate with just these ids.
  void SendCheckedLocations(const std::vector<int64_t>& locations,
                            const std::string& slot_name = "");
  // Changes a data-storage value and sends SetReply to every socket subscribed to the key.
  void SetDataStorage(const std::string& key, nlohmann::json value);
  // To every open socket, logged in or not: one packet in a one-element array, any text frame,
  // or a binary frame.
  void SendPacket(const nlohmann::json& packet);
  void SendRaw(const std::string& text);
  void SendBinary(const std::string& bytes);

  std::vector<ReceivedPacket> Received() const;
  // The packets received with this "cmd", in order.
  std::vector<nlohmann::json> ReceivedCommands(const std::string& cmd) const;
  int connections_accepted() const;
  int open_connections() const;

  // Called on the server thread for each packet received, and with {"event": "open"|"close",
  // "connection": n} for sockets; for programs that report the session as it goes.
  void set_observer(std::function<void(const nlohmann::json&)> observer);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes a throwaway certificate authority and a server certificate signed by it, with the
// openssl command, in `directory`. `names` go into subjectAltName ("IP:127.0.0.1",
// "DNS:localhost"). Returns false when openssl fails.
struct TestCertificates {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
};
bool MakeTestCertificates(const std::string& directory, const std::vector<std::string>& names,
                          TestCertificates& out);

}  // namespace ap_test
