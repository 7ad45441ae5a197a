/*
 * Plays the protocol side of an Archipelago room over numbered connections, with replies leaving
 * through the callbacks in Output. OnText parses a frame and passes its packets one by one to
 * HandlePacket, which records and dispatches them; handlers answer through Send. A successful
 * HandleConnect ties a socket to a slot index, and ItemsFor then filters that slot's items by the
 * items_handling bits the client sent. In the other direction, SendItems, SendCheckedLocations and
 * SetDataStorage change options_ and then tell the sockets concerned. Nothing here locks options_
 * or sockets_, so calls must not overlap.
 */
#include "tests/support/ap_server/room.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>

namespace ap_test {
namespace {

using nlohmann::json;

json VersionJson(int major, int minor, int build) {
  return {{"major", major}, {"minor", minor}, {"build", build}, {"class", "Version"}};
}

json ItemJson(const ServerItem& item) {
  return {{"item", item.item},
          {"location", item.location},
          {"player", item.player},
          {"flags", item.flags},
          {"class", "NetworkItem"}};
}

// Starts at `from`, so a caller can send just the new tail: with 5 items and `from` 3, the result
// holds items 3 and 4. A `from` at or past the end gives an empty array.
json ItemsJson(const std::vector<ServerItem>& items, std::size_t from) {
  json list = json::array();
  for (std::size_t i = from; i < items.size(); ++i) list.push_back(ItemJson(items[i]));
  return list;
}

// Takes client input of any shape: a value that is not an array counts as no tags, and elements
// that are not strings are skipped.
bool HasTag(const json& tags, const char* wanted) {
  if (!tags.is_array()) return false;
  return std::any_of(tags.begin(), tags.end(),
                     [&](const json& tag) { return tag.is_string() && tag == wanted; });
}

}  // namespace

Room::Room(ServerOptions options, Output output)
    : options_(std::move(options)), output_(std::move(output)) {}

void Room::OnOpen(int connection) {
  // A fresh Socket also clears whatever was held under a reused number, so the connection starts
  // logged out with slot_index -1.
  sockets_[connection] = Socket{};
  if (options_.send_room_info) Send(connection, json::array({RoomInfo()}));
}

void Room::OnClose(int connection) { sockets_.erase(connection); }

void Room::OnBinary(int connection) {
  // The reference server's JSON decoder refuses bytes, and the socket closes.
  output_.close(connection);
}

void Room::OnText(int connection, const std::string& text) {
  // The last argument turns exceptions off: malformed JSON comes back as a discarded value, which
  // the next test catches.
  json frame = json::parse(text, nullptr, false);
  // A number, boolean or null closes the connection without a word, while an object or a string
  // gets an InvalidPacket answer below before the close.
  if (frame.is_discarded() || !(frame.is_array() || frame.is_object() || frame.is_string())) {
    output_.close(connection);
    return;
  }
  if (!frame.is_array()) {
    InvalidPacket(connection, "cmd", nullptr, "Invalid packet: not an array");
    output_.close(connection);
    return;
  }
  // Raised by a handler that has given up on the connection. An InvalidPacket answer for bad
  // arguments leaves it false, so the packets after that one are still handled.
  bool closed = false;
  for (const json& packet : frame) {
    HandlePacket(connection, packet, closed);
    // Like the reference server, a packet that made it give up ends the frame.
    if (closed) return;
  }
}

void Room::HandlePacket(int connection, const json& packet, bool& closed) {
  if (!packet.is_object() || !packet.contains("cmd")) {
    InvalidPacket(connection, "cmd", nullptr, "Packet without cmd");
    output_.close(connection);
    closed = true;
    return;
  }
  // Recorded before the checks below, so the record also holds packets that get no answer, such as
  // unknown commands or a Get before login.
  output_.record(connection, packet);
  const json& cmd = packet["cmd"];
  if (!cmd.is_string()) {
    InvalidPacket(connection, "cmd", cmd, "cmd is not a string");
    return;
  }
  auto socket = sockets_.find(connection);
  // Stops here for a number that is not open; otherwise sockets_[connection] in the handlers would
  // create an entry for it.
  if (socket == sockets_.end()) return;
  if (cmd == "Connect") {
    HandleConnect(connection, packet, closed);
    return;
  }
  // The one other packet that needs no login.
  if (cmd == "GetDataPackage") {
    HandleGetDataPackage(connection, packet);
    return;
  }
  // Everything else needs a logged-in socket and is dropped silently before that.
  if (socket->second.slot_index < 0) return;
  if (cmd == "Get") {
    HandleGet(connection, packet, closed);
  } else if (cmd == "SetNotify") {
    HandleSetNotify(connection, packet);
  } else if (cmd == "Sync") {
    HandleSync(connection);
  }
}

void Room::HandleConnect(int connection, const json& packet, bool& closed) {
  // The contains tests must come first: operator[] on a const json has no defined result for a
  // missing key.
  if (!packet.contains("password") || !packet.contains("game") ||
      !(packet["password"].is_string() || packet["password"].is_null())) {
    InvalidPacket(connection, "arguments", "Connect", "Connect");
    return;
  }
  auto give_up = [&] {
    output_.close(connection);
    closed = true;
  };
  if (!packet.contains("name") || !packet["name"].is_string()) return give_up();

  // Refusals are collected, not returned at the first one, and the set sends them sorted: a wrong
  // password with an unknown name gives InvalidPassword, then InvalidSlot.
  std::set<std::string> errors;
  // A room without a password accepts any string or null here.
  if (!options_.password.empty() &&
      !(packet["password"].is_string() && packet["password"] == options_.password)) {
    errors.insert("InvalidPassword");
  }
  int slot_index = SlotIndex(packet["name"].get<std::string>());
  // With an unknown name there is no slot to compare against, so the checks in the other branch,
  // including the required fields, are skipped.
  if (slot_index < 0) {
    errors.insert("InvalidSlot");
  } else {
    const ServerSlot& slot = options_.slots[static_cast<std::size_t>(slot_index)];
    // Without these the reference server raises and closes the socket.
    for (const char* required : {"version", "items_handling", "tags", "uuid"}) {
      if (!packet.contains(required)) return give_up();
    }
    const json& version = packet["version"];
    // The is_object test guards value(), which throws on any other type.
    if (!version.is_object() || version.value("class", json()) != "Version" ||
        !version.contains("major") || !version.contains("minor") || !version.contains("build") ||
        !version["major"].is_number_integer() || !version["minor"].is_number_integer() ||
        !version["build"].is_number_integer()) {
      return give_up();
    }
    const json& game = packet["game"];
    const json& tags = packet["tags"];
    // A client may leave its game null or empty if it carries one of these tags. Otherwise the
    // game must equal the slot's exactly.
    bool exempt = (game.is_null() || game == "") &&
                  (HasTag(tags, "Tracker") || HasTag(tags, "TextOnly") || HasTag(tags, "HintGame"));
    if (!exempt && game != slot.game) errors.insert("InvalidGame");
    std::array<int, 3> sent = {version["major"].get<int>(), version["minor"].get<int>(),
                               version["build"].get<int>()};
    // Arrays compare element by element from the left: against a minimum of {0, 5, 0}, {0, 4, 9}
    // is refused while {0, 5, 0} and {1, 0, 0} pass.
    if (sent < options_.minimum_version) errors.insert("IncompatibleVersion");
    const json& items_handling = packet["items_handling"];
    if (!items_handling.is_number_integer()) {
      errors.insert("InvalidItemsHandling");
    } else {
      int flags = items_handling.get<int>();
      // The two higher bits are valid only together with the lowest: 0, 1, 3, 5 and 7 pass, while
      // 2, 4 and 6 are refused.
      if ((flags & 0b110) != 0 && (flags & 0b001) == 0) errors.insert("InvalidItemsHandling");
    }
  }
  // A refusal leaves the connection open and its Socket untouched, so the client can send another
  // Connect.
  if (!errors.empty()) {
    Send(connection,
         json::array({{{"cmd", "ConnectionRefused"},
                       {"errors", std::vector<std::string>(errors.begin(), errors.end())}}}));
    return;
  }
  // Comes after the refusals, so those are still sent; a valid login gets no answer and the socket
  // stays as it was.
  if (!options_.answer_connect) return;

  Socket& socket = sockets_[connection];
  socket.slot_index = slot_index;
  // The value is known to be an integer, since anything else was refused above.
  socket.items_handling = packet["items_handling"].get<int>();
  socket.send_index = 0;
  const ServerSlot& slot = options_.slots[static_cast<std::size_t>(slot_index)];

  json players = json::array();
  json slot_info = json::object();
  for (const ServerSlot& other : options_.slots) {
    players.push_back({{"team", other.team},
                       {"slot", other.slot},
                       {"alias", other.name},
                       {"name", other.name},
                       {"class", "NetworkPlayer"}});
    // Keyed by the slot number as text, because JSON object keys are strings: slot 1 is found
    // under "1".
    slot_info[std::to_string(other.slot)] = {{"name", other.name},
                                             {"game", other.game},
                                             {"type", 1},
                                             {"group_members", json::array()},
                                             {"class", "NetworkSlot"}};
  }
  json connected = {{"cmd", "Connected"},
                    {"team", slot.team},
                    {"slot", slot.slot},
                    {"players", std::move(players)},
                    {"missing_locations", slot.missing_locations},
                    {"checked_locations", slot.checked_locations},
                    {"slot_info", std::move(slot_info)},
                    {"hint_points", 0}};
  // Left out only when the client sent slot_data as false; a missing field counts as true.
  if (packet.value("slot_data", json(true)) != false) connected["slot_data"] = slot.slot_data;
  // Merged last, so the slot's connected_fields replace fields of the same name set above as well
  // as adding new ones.
  connected.update(slot.connected_fields);
  json frame = json::array({std::move(connected)});
  std::vector<ServerItem> items = ItemsFor(socket);
  // Items travel in the same frame, right behind Connected. Without the lowest bit nothing is
  // pushed and send_index stays 0.
  if ((socket.items_handling & 1) != 0 && !items.empty()) {
    frame.push_back({{"cmd", "ReceivedItems"}, {"index", 0}, {"items", ItemsJson(items, 0)}});
    socket.send_index = items.size();
  }
  Send(connection, std::move(frame));
  if (options_.drop_after_connected) {
    output_.close(connection);
    return;
  }
  // The test server never compresses, so a modern room always warns.
  if (Modern()) {
    Send(connection,
         json::array({{{"cmd", "PrintJSON"},
                       {"data",
                        {{{"text",
                           "Warning: your client does not compress the connection with the "
                           "server. This costs the server bandwidth."}}}}}}));
  }
}

void Room::HandleGet(int connection, const json& packet, bool& closed) {
  if (!packet.contains("keys") || !packet["keys"].is_array()) {
    InvalidPacket(connection, "arguments", "Get", "Retrieve");
    return;
  }
  // The reply starts as a copy of the request, so extra fields the client put in it come back
  // unchanged.
  json reply = packet;
  reply["cmd"] = "Retrieved";
  json values = json::object();
  for (const json& key : packet["keys"]) {
    if (!key.is_string()) {
      // The reference server raises on a key that is not a string and closes the socket.
      output_.close(connection);
      closed = true;
      return;
    }
    // A key that was never stored is answered with null instead of being left out.
    auto stored = options_.data_storage.find(key.get<std::string>());
    values[key.get<std::string>()] =
        stored == options_.data_storage.end() ? json() : stored->second;
  }
  reply["keys"] = std::move(values);
  Send(connection, json::array({std::move(reply)}));
}

void Room::HandleSetNotify(int connection, const json& packet) {
  if (!packet.contains("keys") || !packet["keys"].is_array()) {
    InvalidPacket(connection, "arguments", "SetNotify", "SetNotify");
    return;
  }
  // Keys that are not strings are skipped here, whereas Get closes the connection on them. A
  // repeated key is held once, so it brings one SetReply per change.
  for (const json& key : packet["keys"]) {
    if (key.is_string()) sockets_[connection].subscriptions.insert(key.get<std::string>());
  }
}

// Sends the whole filtered list again from index 0 and moves send_index to its end. If that list
// has 5 items, the next announced item goes out with index 5.
void Room::HandleSync(int connection) {
  Socket& socket = sockets_[connection];
  std::vector<ServerItem> items = ItemsFor(socket);
  if ((socket.items_handling & 1) == 0 || items.empty()) return;
  socket.send_index = items.size();
  Send(connection,
       json::array({{{"cmd", "ReceivedItems"}, {"index", 0}, {"items", ItemsJson(items, 0)}}}));
}

void Room::HandleGetDataPackage(int connection, const json& packet) {
  json games = json::object();
  const json requested = packet.value("games", json());
  for (const auto& [game, package] : options_.data_packages) {
    // A request without a games array gets every package; requested names that have no package are
    // simply missing from the reply.
    bool wanted = !requested.is_array() ||
                  std::find(requested.begin(), requested.end(), json(game)) != requested.end();
    if (wanted) games[game] = package;
  }
  Send(connection,
       json::array({{{"cmd", "DataPackage"}, {"data", {{"games", std::move(games)}}}}}));
}

void Room::SendItems(const std::vector<ServerItem>& items, bool announce,
                     const std::string& slot_name) {
  // An empty name means the first slot, so options_ must hold at least one. An unknown name
  // changes nothing.
  int slot_index = slot_name.empty() ? 0 : SlotIndex(slot_name);
  if (slot_index < 0) return;
  auto& list = options_.slots[static_cast<std::size_t>(slot_index)].items;
  list.insert(list.end(), items.begin(), items.end());
  // Unannounced items are stored without moving send_index, so a later announced call, a Sync or a
  // login delivers them.
  if (!announce) return;
  for (auto& [connection, socket] : sockets_) {
    if (socket.slot_index != slot_index || (socket.items_handling & 1) == 0) continue;
    std::vector<ServerItem> own = ItemsFor(socket);
    // send_index counts positions in the filtered list, not in slot.items. If the socket's filter
    // drops all the new items, the size has not grown and no packet is sent.
    if (own.size() <= socket.send_index) continue;
    // With send_index 2 and 5 items in `own`, the packet has index 2 and carries items 2, 3 and 4;
    // send_index then becomes 5.
    json packet = {{"cmd", "ReceivedItems"},
                   {"index", socket.send_index},
                   {"items", ItemsJson(own, socket.send_index)}};
    socket.send_index = own.size();
    Send(connection, json::array({std::move(packet)}));
  }
}

void Room::SendCheckedLocations(const std::vector<int64_t>& locations,
                                const std::string& slot_name) {
  int slot_index = slot_name.empty() ? 0 : SlotIndex(slot_name);
  if (slot_index < 0) return;
  auto& checked = options_.slots[static_cast<std::size_t>(slot_index)].checked_locations;
  checked.insert(checked.end(), locations.begin(), locations.end());
  // Carries just the locations passed in; the accumulated list is sent with the next Connected.
  json update = {{"cmd", "RoomUpdate"}, {"checked_locations", locations}};
  json frame = json::array({update});
  // Here the update sits between two PrintJSON packets, so a client has to find it in the middle
  // of a frame.
  if (Modern()) {
    frame = json::array({{{"cmd", "PrintJSON"},
                          {"type", "ItemSend"},
                          {"data", {{{"text", "Someone found something"}}}},
                          {"receiving", 1},
                          {"item", {{"item", 1}, {"location", 2}, {"player", 1}, {"flags", 3}}}},
                         update,
                         {{"cmd", "PrintJSON"}, {"data", {{{"text", "and said so"}}}}}});
  }
  for (const auto& [connection, socket] : sockets_) {
    if (socket.slot_index != slot_index) continue;
    Send(connection, frame);
  }
}

void Room::SetDataStorage(const std::string& key, json value) {
  auto stored = options_.data_storage.find(key);
  // Copied before the write below, which would otherwise make original_value show the new value.
  // It is null for a key not stored before.
  json original = stored == options_.data_storage.end() ? json() : stored->second;
  options_.data_storage[key] = value;
  json reply = {{"cmd", "SetReply"}, {"key", key}, {"value", value}, {"original_value", original}};
  // As if the first slot's own game had set it.
  if (Modern()) reply["slot"] = options_.slots.empty() ? 0 : options_.slots.front().slot;
  for (const auto& [connection, socket] : sockets_) {
    if (socket.subscriptions.count(key) == 0) continue;
    Send(connection, json::array({reply}));
  }
}

void Room::Replace(ServerOptions options) {
  options_ = std::move(options);
  // Connections stay open but are logged out without notice, because their slot_index pointed into
  // the old slots. Subscriptions and item progress go too, so clients must Connect again.
  for (auto& [connection, socket] : sockets_) socket = Socket{};
}

bool Room::Modern() const { return options_.server_version >= std::array<int, 3>{0, 6, 0}; }

std::vector<int> Room::OpenConnections() const {
  std::vector<int> ids;
  for (const auto& entry : sockets_) ids.push_back(entry.first);
  return ids;
}

void Room::Send(int connection, json packets) {
  // The replace handler turns invalid UTF-8 into the replacement character, where dump would
  // otherwise throw. The -1 keeps the text on one line.
  output_.send(connection, packets.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Room::InvalidPacket(int connection, const std::string& type, const json& original_cmd,
                         const std::string& text) {
  Send(connection, json::array({{{"cmd", "InvalidPacket"},
                                 {"type", type},
                                 {"original_cmd", original_cmd},
                                 {"text", text}}}));
}

// Names must match exactly; with duplicates the first slot wins, and -1 means none.
int Room::SlotIndex(const std::string& name) const {
  for (std::size_t i = 0; i < options_.slots.size(); ++i) {
    if (options_.slots[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Keeps the order of slot.items. Since items are only appended there, positions already sent stay
// valid and send_index can point into the result.
std::vector<ServerItem> Room::ItemsFor(const Socket& socket) const {
  std::vector<ServerItem> items;
  if (socket.slot_index < 0) return items;
  const ServerSlot& slot = options_.slots[static_cast<std::size_t>(socket.slot_index)];
  for (const ServerItem& item : slot.items) {
    // Location -2 is tested first, so such an item needs bit 4 even when its player is the slot
    // itself. With items_handling 5, items from the slot's own player at other locations are
    // dropped.
    int bit = item.location == -2 ? 0b100 : item.player == slot.slot ? 0b010 : 0b001;
    if ((socket.items_handling & bit) != 0) items.push_back(item);
  }
  return items;
}

json Room::RoomInfo() const {
  json games = json::array({"Archipelago"});
  for (const ServerSlot& slot : options_.slots) games.push_back(slot.game);
  // A room may list thousands of games: each is looked up in a set, not in the list.
  std::set<std::string> listed(games.begin(), games.end());
  json checksums = json::object();
  for (const auto& [game, package] : options_.data_packages) {
    // insert reports whether the name was new, so a package for a game that a slot already plays
    // is not listed again.
    if (listed.insert(game).second) games.push_back(game);
    if (package.is_object() && package.contains("checksum")) checksums[game] = package["checksum"];
  }
  // Seconds since the clock's epoch, with the fraction kept.
  double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto& [major, minor, build] = options_.server_version;
  return {{"cmd", "RoomInfo"},
          {"version", VersionJson(major, minor, build)},
          {"generator_version", VersionJson(major, minor, build)},
          {"tags", {"AP"}},
          {"password", !options_.password.empty()},
          {"permissions", {{"release", 2}, {"collect", 2}, {"remaining", 2}}},
          {"hint_cost", options_.hint_cost},
          {"location_check_points", options_.location_check_points},
          {"games", std::move(games)},
          {"datapackage_checksums", std::move(checksums)},
          {"seed_name", options_.seed_name},
          {"time", now}};
}

}  // namespace ap_test
