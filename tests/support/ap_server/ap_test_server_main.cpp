// vantrel-test-server: the test server as a program of its own, for tests that drive the tracker
// or its console follower as a separate process.
//
//   vantrel-test-server SLOT.json
//
// SLOT.json describes one fake slot and its room; every member is optional:
//   {
//     "name": "Player",             the slot's connect name
//     "password": "",               the room's password ("" for none)
//     "game": "Lingo",
//     "team": 0, "slot": 1,
//     "slot_data": {...},           sent in Connected
//     "items": [444400001, {"item": 444400002, "location": 5, "player": 2, "flags": 1}],
//                                   a bare number is an item sent by the server (location -1,
//                                   player 0, flags 0)
//     "checked_locations": [...], "missing_locations": [...],
//     "data_storage": {"KEY": VALUE, ...},
//     "tls": {"cert": "server.pem", "key": "server.key"},   serve TLS only
//     "port": 0,                    0 picks a free port
//     "seed_name": "...",           sent in RoomInfo
//     "server_version": [0, 5, 0],  sent in RoomInfo; from [0, 6, 0] on, the room behaves as
//                                   those servers do (see ServerOptions)
//     "minimum_version": [0, 1, 6], lower client versions are refused
//     "connected": {...},           merged over the Connected packet (a real server's, say)
//     "drop_after_connected": false true: close each socket right after its Connected
//   }
//
// The first line on standard output is the port it listens on (127.0.0.1 only). After that it
// prints one line per event, as it happens:
//   open N / close N          socket N opened or closed
//   recv CMD JSON             a packet received on any socket, in full on one line
//   ok / error TEXT           the outcome of each command
// Commands, one per line on standard input:
//   items ID...               new items for the slot (as bare numbers above), sent at once
//   checked ID...             a RoomUpdate with these checked locations
//   set KEY JSON              change a data-storage value; subscribers get SetReply
//   raw TEXT                  send TEXT as one text frame to every socket
//   drop                      close every client socket (normal close); keep listening
//   stop / start              stop listening and close every socket / listen again, same port
//   quit                      end the program (so does the end of standard input)

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "tests/support/ap_server/ap_test_server.h"

namespace {

using nlohmann::json;

std::mutex output_mutex;  // guards std::cout; the server thread and the main thread both print

void PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(output_mutex);
  std::cout << line << '\n' << std::flush;
}

ap_test::ServerItem ItemFrom(const json& value) {
  ap_test::ServerItem item;
  if (value.is_number_integer()) {
    item.item = value.get<int64_t>();
    return item;
  }
  item.item = value.at("item").get<int64_t>();
  item.location = value.value("location", int64_t{-1});
  item.player = value.value("player", 0);
  item.flags = value.value("flags", 0);
  return item;
}

ap_test::ServerOptions OptionsFrom(const json& file) {
  ap_test::ServerOptions options;
  ap_test::ServerSlot& slot = options.slots.front();
  slot.name = file.value("name", slot.name);
  slot.game = file.value("game", slot.game);
  slot.team = file.value("team", slot.team);
  slot.slot = file.value("slot", slot.slot);
  if (file.contains("slot_data")) slot.slot_data = file["slot_data"];
  const json items = file.value("items", json::array());
  for (const json& item : items) slot.items.push_back(ItemFrom(item));
  slot.checked_locations = file.value("checked_locations", std::vector<int64_t>{});
  slot.missing_locations = file.value("missing_locations", std::vector<int64_t>{});
  options.password = file.value("password", "");
  const json storage = file.value("data_storage", json::object());
  for (const auto& [key, value] : storage.items()) options.data_storage[key] = value;
  if (file.contains("tls")) {
    options.tls_cert_file = file["tls"].at("cert").get<std::string>();
    options.tls_key_file = file["tls"].at("key").get<std::string>();
  }
  options.port = file.value("port", uint16_t{0});
  options.seed_name = file.value("seed_name", options.seed_name);
  options.server_version = file.value("server_version", options.server_version);
  options.minimum_version = file.value("minimum_version", options.minimum_version);
  if (file.contains("connected")) slot.connected_fields = file["connected"];
  options.drop_after_connected = file.value("drop_after_connected", false);
  return options;
}

std::vector<int64_t> Numbers(std::istringstream& words) {
  std::vector<int64_t> numbers;
  std::string word;
  while (words >> word) numbers.push_back(std::stoll(word));
  return numbers;
}

bool RunCommand(ap_test::APTestServer& server, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command.empty()) return true;
  if (command == "quit") return false;
  try {
    if (command == "items") {
      std::vector<ap_test::ServerItem> items;
      for (int64_t id : Numbers(words)) items.push_back(ItemFrom(json(id)));
      server.SendItems(items);
    } else if (command == "checked") {
      server.SendCheckedLocations(Numbers(words));
    } else if (command == "set") {
      std::string key;
      words >> key;
      std::string value;
      std::getline(words, value);
      server.SetDataStorage(key, json::parse(value));
    } else if (command == "raw") {
      std::string text = line.substr(line.find("raw") + 3);
      if (!text.empty() && text.front() == ' ') text.erase(0, 1);
      server.SendRaw(text);
    } else if (command == "drop") {
      server.DropClients();
    } else if (command == "stop") {
      server.Stop();
    } else if (command == "start") {
      if (!server.Start()) {
        PrintLine("error cannot listen again on port " + std::to_string(server.port()));
        return true;
      }
    } else {
      PrintLine("error unknown command " + command);
      return true;
    }
  } catch (const std::exception& failure) {
    PrintLine(std::string("error ") + failure.what());
    return true;
  }
  PrintLine("ok");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vantrel-test-server SLOT.json\n";
    return 2;
  }
  ap_test::ServerOptions options;
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    options = OptionsFrom(json::parse(in));
  } catch (const std::exception& failure) {
    std::cerr << "vantrel-test-server: " << failure.what() << '\n';
    return 2;
  }
  try {
    ap_test::APTestServer server(std::move(options));
    PrintLine(std::to_string(server.port()));
    server.set_observer([](const json& event) {
      if (event.contains("event")) {
        PrintLine(event["event"].get<std::string>() + " " + event["connection"].dump());
      } else {
        json cmd = event.value("cmd", json());
        PrintLine("recv " + (cmd.is_string() ? cmd.get<std::string>() : std::string("?")) + " " +
                  event.dump(-1, ' ', false, json::error_handler_t::replace));
      }
    });
    std::string line;
    while (std::getline(std::cin, line) && RunCommand(server, line)) {
    }
    server.set_observer(nullptr);
  } catch (const std::exception& failure) {
    std::cerr << "vantrel-test-server: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
