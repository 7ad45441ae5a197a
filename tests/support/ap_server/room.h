#pragma once

// The protocol side of the test server: one room, its slots and data storage, and what each
// socket has been told. Knows nothing of WebSockets; runs only on the server thread.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ap_server/ap_test_server.h"

namespace ap_test {

class Room {
 public:
  struct Output {
    std::function<void(int connection, const std::string& text)> send;
    std::function<void(int connection)> close;
    std::function<void(int connection, const nlohmann::json& packet)> record;
  };

  Room(ServerOptions options, Output output);

  void OnOpen(int connection);
  void OnText(int connection, const std::string& text);
  void OnBinary(int connection);
  void OnClose(int connection);

  void SendItems(const std::vector<ServerItem>& items, bool announce, const std::string& slot_name);
  void SendCheckedLocations(const std::vector<int64_t>& locations, const std::string& slot_name);
  void SetDataStorage(const std::string& key, nlohmann::json value);
  void Replace(ServerOptions options);

  std::vector<int> OpenConnections() const;

 private:
  struct Socket {
    int slot_index = -1;  // into options_.slots once logged in
    int items_handling = 0;
    std::size_t send_index = 0;
    std::set<std::string> subscriptions;
  };

  void HandlePacket(int connection, const nlohmann::json& packet, bool& closed);
  void HandleConnect(int connection, const nlohmann::json& packet, bool& closed);
  void HandleGet(int connection, const nlohmann::json& packet, bool& closed);
  void HandleSetNotify(int connection, const nlohmann::json& packet);
  void HandleSync(int connection);
  void HandleGetDataPackage(int connection, const nlohmann::json& packet);
  void Send(int connection, nlohmann::json packets);
  void InvalidPacket(int connection, const std::string& type, const nlohmann::json& original_cmd,
                     const std::string& text);
  int SlotIndex(const std::string& name) const;
  std::vector<ServerItem> ItemsFor(const Socket& socket) const;
  nlohmann::json RoomInfo() const;
  // Whether the room plays a server of 0.6.0 or later.
  bool Modern() const;

  ServerOptions options_;
  Output output_;
  std::map<int, Socket> sockets_;
};

}  // namespace ap_test
