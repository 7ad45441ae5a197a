#include "connection/ap_client/session.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "connection/ap_client/packets.h"
#include "util/log.h"

namespace ap {
namespace {

using nlohmann::json;

constexpr auto kLogWindow = std::chrono::minutes(1);
constexpr int kLogLinesPerWindow = 100;
constexpr std::size_t kMaxUnknownCommandsRemembered = 32;
// Where a packet fails is only worked out for frames up to this size (see CheckPacket).
constexpr std::size_t kDescribeFailuresUpTo = std::size_t{64} * 1024;

// The items of a packet whose list the frame reader left in the document (checked already).
std::vector<NetworkItem> ItemsOf(const json& list) {
  std::vector<NetworkItem> items;
  items.reserve(list.size());
  for (const auto& element : list) {
    NetworkItem item;
    for (const auto& [key, value] : element.get_ref<const json::object_t&>()) {
      if (key == "item") {
        item.item = value.get<int64_t>();
      } else if (key == "location") {
        item.location = value.get<int64_t>();
      } else if (key == "player") {
        item.player = value.get<int>();
      } else if (key == "flags") {
        item.flags = value.get<int>();
      }
    }
    items.push_back(item);
  }
  return items;
}

// A seed's name is a few digits; one that is longer is cut for the log and for comparisons.
constexpr std::size_t kMaxSeedNameLength = 200;

// One part of a Version object the schema has checked; a part beyond int reads as 0.
int VersionPart(const json& version, const char* part) {
  const json& value = version[part];
  if (value.is_number_unsigned()) {
    auto number = value.get<json::number_unsigned_t>();
    return number <= static_cast<json::number_unsigned_t>(INT32_MAX) ? static_cast<int>(number) : 0;
  }
  auto number = value.get<int64_t>();
  return number >= INT32_MIN && number <= INT32_MAX ? static_cast<int>(number) : 0;
}

// Game and player names longer than this are no names a server would give; they are left out.
constexpr std::size_t kLongestName = 400;

std::vector<std::string> GamesOf(const json& games) {
  std::vector<std::string> result;
  for (const json& game : games) {
    // Checked to be strings by the schema.
    const auto& name = game.get_ref<const std::string&>();
    if (name.size() <= kLongestName) result.push_back(name);
  }
  return result;
}

std::map<std::string, std::string> ChecksumsOf(const json& checksums) {
  std::map<std::string, std::string> result;
  for (const auto& [game, checksum] : checksums.items()) {
    if (!checksum.is_string() || game.size() > kLongestName) continue;
    const auto& text = checksum.get_ref<const std::string&>();
    if (text.size() <= kLongestName) result.emplace(game, text);
  }
  return result;
}

// A player's name is short; one that is longer is cut for display.
constexpr std::size_t kMaxPlayerNameLength = 100;

// The usable entries of a "players" list (the schema has checked that each is an object): those
// with integer team and slot and a text alias or name. The rest are left out.
std::vector<NetworkPlayer> Players(const json& list) {
  std::vector<NetworkPlayer> players;
  for (const auto& element : list) {
    const auto team = element.find("team");
    const auto slot = element.find("slot");
    if (team == element.end() || !team->is_number_integer() || slot == element.end() ||
        !slot->is_number_integer()) {
      continue;
    }
    const int64_t team_number = team->get<int64_t>();
    const int64_t slot_number = slot->get<int64_t>();
    if (team_number < 0 || team_number > INT32_MAX || slot_number < 0 || slot_number > INT32_MAX) {
      continue;
    }
    std::string alias;
    for (const char* key : {"alias", "name"}) {
      if (auto found = element.find(key); found != element.end() && found->is_string()) {
        alias = ForLog(found->get_ref<const std::string&>(), kMaxPlayerNameLength);
        if (!alias.empty()) break;
      }
    }
    if (alias.empty()) continue;
    players.push_back({static_cast<int>(team_number), static_cast<int>(slot_number), alias, {}});
  }
  return players;
}

// The games that the Connected packet's "slot_info" names for the players' slots (its keys are
// slot numbers as text); a player keeps its game where slot_info does not say.
void AddGames(std::vector<NetworkPlayer>& players, const json& packet) {
  auto slot_info = packet.find("slot_info");
  if (slot_info == packet.end() || !slot_info->is_object()) return;
  for (NetworkPlayer& player : players) {
    auto info = slot_info->find(std::to_string(player.slot));
    if (info == slot_info->end() || !info->is_object()) continue;
    auto game = info->find("game");
    if (game != info->end() && game->is_string() &&
        game->get_ref<const std::string&>().size() <= kLongestName) {
      player.game = game->get<std::string>();
    }
  }
}

// An integer member of a packet, when it is one that fits int64; nothing otherwise.
std::optional<int64_t> IntegerMember(const json& packet, const char* key) {
  auto found = packet.find(key);
  if (found == packet.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    auto number = found->get<json::number_unsigned_t>();
    if (number > static_cast<json::number_unsigned_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (found->is_number_integer()) return found->get<int64_t>();
  return std::nullopt;
}

std::vector<int64_t> Ids(const json& ids) {
  std::vector<int64_t> result;
  result.reserve(ids.size());
  for (const auto& id : ids) result.push_back(id.get<int64_t>());
  return result;
}

}  // namespace

APSession::APSession(std::string uuid, std::string game, SessionLink& link, APClientTimings timings)
    : uuid_(std::move(uuid)), game_(std::move(game)), link_(link), timings_(timings) {}

void APSession::QueueOpened() {
  if (!stopped_) inbound_.push_back({Event::Kind::kOpened, {}, 0});
}

void APSession::QueueText(std::string text) {
  if (stopped_) return;
  queued_bytes_ += text.size();
  std::size_t bytes = text.size();
  inbound_.push_back({Event::Kind::kText, std::move(text), bytes});
}

void APSession::QueueBinary(std::size_t bytes) {
  if (!stopped_) inbound_.push_back({Event::Kind::kBinary, {}, bytes});
}

void APSession::QueueClosed(std::string reason) {
  if (!stopped_) inbound_.push_back({Event::Kind::kClosed, std::move(reason), 0});
}

bool APSession::idle() const { return calls_.empty() && inbound_.empty() && !FramePending(); }

void APSession::Tick() {
  if (stopped_ || !idle()) return;  // a backlog is no sign of a silent server
  auto now = Clock::now();
  if (state_ == APClientState::kSocketConnected && now >= room_info_deadline_) {
    DropSocket("no RoomInfo within " + SecondsText(timings_.room_info_timeout) + " of opening");
  } else if (connect_pending_ && now >= connect_deadline_) {
    DropSocket("no answer to Connect within " + SecondsText(timings_.connect_reply_timeout));
  } else if (sync_wanted_ && state_ == APClientState::kSlotConnected && now >= next_sync_allowed_) {
    SendSync();
  }
}

std::optional<APSession::Clock::time_point> APSession::next_deadline() const {
  if (stopped_) return std::nullopt;
  std::optional<Clock::time_point> next;
  auto consider = [&](Clock::time_point when) {
    if (!next || when < *next) next = when;
  };
  if (state_ == APClientState::kSocketConnected) consider(room_info_deadline_);
  if (connect_pending_) consider(connect_deadline_);
  if (sync_wanted_ && state_ == APClientState::kSlotConnected) consider(next_sync_allowed_);
  return next;
}

void APSession::Dispatch(std::size_t max_steps, Clock::duration max_time) {
  auto deadline = Clock::now() + max_time;
  for (std::size_t step = 0; step < max_steps && !stopped_; ++step) {
    if (step > 0 && Clock::now() >= deadline) break;
    if (!calls_.empty()) {
      auto call = std::move(calls_.front());
      calls_.pop_front();
      call();
    } else if (FramePending()) {
      // Moved out, so that dropping the socket while handling it cannot pull it away.
      std::size_t position = next_packet_++;
      json packet = std::move(frame_.packets[position]);
      std::vector<NetworkItem> items;
      auto read = frame_.items.find(position);
      bool items_read = read != frame_.items.end();
      if (items_read) items = std::move(read->second);
      HandlePacket(packet, items_read ? &items : nullptr);
    } else if (!inbound_.empty()) {
      frame_ = Frame{};
      Event event = std::move(inbound_.front());
      inbound_.pop_front();
      queued_bytes_ -= event.kind == Event::Kind::kText ? event.bytes : 0;
      HandleEvent(event);
    } else {
      frame_ = Frame{};
      break;
    }
  }
}

void APSession::HandleEvent(Event& event) {
  switch (event.kind) {
    case Event::Kind::kOpened:
      state_ = APClientState::kSocketConnected;
      connect_pending_ = false;
      sync_wanted_ = false;
      room_info_deadline_ = Clock::now() + timings_.room_info_timeout;
      break;
    case Event::Kind::kText: {
      if (state_ == APClientState::kDisconnected) break;
      std::string error;
      frame_bytes_ = event.text.size();
      if (!ParseFrame(event.text, frame_, error, /*repair_utf8=*/true)) {
        LogProblem("dropped a frame from the server: " + ForLog(error, 300));
      } else if (frame_.malformed_bytes > 0) {
        LogProblem("read a frame from the server with " + std::to_string(frame_.malformed_bytes) +
                   " bytes that are not UTF-8, each as U+FFFD");
      }
      next_packet_ = 0;
      break;
    }
    case Event::Kind::kBinary:
      LogProblem("ignored a binary frame of " + std::to_string(event.bytes) +
                 " bytes from the server");
      break;
    case Event::Kind::kClosed:
      // After a refusal the same slot would only be refused again: wait for the program.
      SocketLost(event.text, !refused_);
      break;
  }
}

bool APSession::FramePending() const {
  return frame_.packets.is_array() && next_packet_ < frame_.packets.size();
}

void APSession::HandlePacket(json& packet, std::vector<NetworkItem>* items) {
  std::string error;
  PacketType type = CheckPacket(packet, error, frame_bytes_ <= kDescribeFailuresUpTo);
  if (!error.empty()) {
    LogProblem("dropped a " + PacketName(packet) +
               " packet from the server: " + ForLog(error, 300));
    // A lost ReceivedItems would shift every later index: fetch the whole list again.
    if (type == PacketType::kReceivedItems && state_ == APClientState::kSlotConnected) {
      RequestSync();
    }
    // The answer to our Connect, unreadable: the handshake failed, and the program hears why.
    if (type == PacketType::kConnected && state_ == APClientState::kRoomInfo && connect_pending_) {
      connect_pending_ = false;
      DropSocket("the answer to Connect was malformed");
      ReportConnectionError(APConnectionError::kMalformedAnswer,
                            "The server's answer to Connect was malformed: " + ForLog(error, 200));
    }
    return;
  }
  switch (type) {
    case PacketType::kRoomInfo:
      OnRoomInfo(packet);
      break;
    case PacketType::kConnected:
      OnConnected(packet);
      break;
    case PacketType::kConnectionRefused:
      OnConnectionRefused(packet);
      break;
    case PacketType::kReceivedItems:
      OnReceivedItems(packet, items);
      break;
    case PacketType::kRoomUpdate:
      OnRoomUpdate(packet);
      break;
    case PacketType::kRetrieved:
      OnRetrieved(packet);
      break;
    case PacketType::kSetReply:
      OnSetReply(packet);
      break;
    case PacketType::kDataPackage:
      OnDataPackage(packet);
      break;
    case PacketType::kInvalidPacket:
      OnInvalidPacket(packet);
      break;
    case PacketType::kIgnored:
      break;
    case PacketType::kUnknown:
      OnUnknown(packet);
      break;
  }
}

// Packets about the slot mean nothing before it is accepted.
bool APSession::SlotAccepted(const char* packet_name) {
  if (state_ == APClientState::kSlotConnected) return true;
  LogProblem(std::string("ignored a ") + packet_name +
             " packet that came before the slot was accepted");
  return false;
}

void APSession::OnRoomInfo(const json& packet) {
  if (state_ != APClientState::kSocketConnected) {
    LogProblem("ignored a RoomInfo packet that is not the first on its socket");
    return;
  }
  state_ = APClientState::kRoomInfo;
  seed_name_.clear();
  if (auto found = packet.find("seed_name"); found != packet.end()) {
    seed_name_ = ForLog(found->get_ref<const std::string&>(), kMaxSeedNameLength);
  }
  server_version_ = {};
  if (auto found = packet.find("version"); found != packet.end()) {
    server_version_ = {VersionPart(*found, "major"), VersionPart(*found, "minor"),
                       VersionPart(*found, "build")};
  }
  generator_version_ = {};
  if (auto found = packet.find("generator_version"); found != packet.end()) {
    generator_version_ = {VersionPart(*found, "major"), VersionPart(*found, "minor"),
                          VersionPart(*found, "build")};
  }
  hint_points_ = {IntegerMember(packet, "hint_cost"),
                  IntegerMember(packet, "location_check_points"), std::nullopt};
  room_games_.clear();
  if (auto found = packet.find("games"); found != packet.end()) room_games_ = GamesOf(*found);
  datapackage_checksums_.clear();
  if (auto found = packet.find("datapackage_checksums"); found != packet.end()) {
    datapackage_checksums_ = ChecksumsOf(*found);
  }
  WriteLog("AP: room of seed " + (seed_name_.empty() ? std::string("(none)") : seed_name_) +
           ", server version " + VersionText(server_version_));
  // The server counts items from zero again on every socket, and so does the program.
  delivered_ = 0;
  Call([this] {
    if (auto handler = handlers.room_info) handler();
  });
}

void APSession::OnConnected(json& packet) {
  if (state_ != APClientState::kRoomInfo || !connect_pending_) {
    LogProblem("ignored a Connected packet that answers no Connect");
    return;
  }
  connect_pending_ = false;
  refused_ = false;
  team_ = packet["team"].get<int>();
  slot_ = packet["slot"].get<int>();
  state_ = APClientState::kSlotConnected;
  WriteLog("AP: slot accepted: team " + std::to_string(team_) + ", slot " + std::to_string(slot_));
  json slot_data;
  if (auto found = packet.find("slot_data"); found != packet.end()) slot_data = std::move(*found);
  missing_locations_.clear();
  if (auto found = packet.find("missing_locations"); found != packet.end()) {
    missing_locations_ = Ids(*found);
  }
  players_.clear();
  if (auto found = packet.find("players"); found != packet.end()) players_ = Players(*found);
  AddGames(players_, packet);
  // Not checked by the schema: a value that is no integer leaves the points unknown.
  hint_points_.hint_points = IntegerMember(packet, "hint_points");
  checked_locations_.clear();
  bool has_checked = false;
  if (auto found = packet.find("checked_locations"); found != packet.end()) {
    checked_locations_ = Ids(*found);
    has_checked = true;
  }
  Call([this, slot_data = std::move(slot_data)] {
    if (auto handler = handlers.slot_connected) handler(slot_data);
  });
  if (has_checked) {
    Call([this, ids = checked_locations_] {
      if (auto handler = handlers.location_checked) handler(ids);
    });
  }
}

void APSession::OnConnectionRefused(json& packet) {
  if (!connect_pending_) {
    LogProblem("ignored a ConnectionRefused packet that answers no Connect");
    return;
  }
  connect_pending_ = false;
  refused_ = true;
  // The errors as far as they can be read: each string as it is; anything else (an element that
  // is no string, or "errors" itself not a list) as its JSON text, a code nobody knows.
  std::vector<std::string> errors;
  auto unreadable = [](const json& value) {
    return ForLog(value.dump(-1, ' ', false, json::error_handler_t::replace), 60);
  };
  if (auto found = packet.find("errors"); found != packet.end()) {
    if (found->is_array()) {
      for (auto& error : *found) {
        errors.push_back(error.is_string() ? std::move(error.get_ref<std::string&>())
                                           : unreadable(error));
      }
    } else if (found->is_string()) {
      errors.push_back(std::move(found->get_ref<std::string&>()));
    } else if (!found->is_null()) {
      errors.push_back(unreadable(*found));
    }
  }
  std::string joined;
  for (const auto& error : errors) joined += (joined.empty() ? "" : ", ") + ForLog(error, 60);
  WriteLog("AP: slot refused: " + (joined.empty() ? std::string("no reason given") : joined));
  Call([this, errors = std::move(errors)] {
    if (auto handler = handlers.slot_refused) handler(errors);
  });
}

void APSession::OnReceivedItems(json& packet, std::vector<NetworkItem>* read) {
  if (!SlotAccepted("ReceivedItems")) return;
  auto index = packet["index"].get<int64_t>();
  std::vector<NetworkItem> items = read != nullptr ? std::move(*read) : ItemsOf(packet["items"]);
  const std::size_t count = items.size();
  if (index == static_cast<int64_t>(delivered_)) {
    DeliverItems(std::move(items), 0, index);
    delivered_ += count;
  } else if (index == 0) {
    // A Sync reply or a resend of the whole list: the list only grows at its end, so only the
    // tail beyond what the program has is new.
    if (count < delivered_) {
      WriteLog("AP: the server's item list shrank from " + std::to_string(delivered_) + " to " +
               std::to_string(count) + " items; reconnecting to start counting afresh");
      DropSocket("the item list shrank");
      return;
    }
    std::size_t first = delivered_;
    delivered_ = count;
    DeliverItems(std::move(items), first, 0);
  } else {
    LogProblem("items from index " + std::to_string(index) + " do not follow the " +
               std::to_string(delivered_) + " already received; asking the server for all items");
    RequestSync();
  }
}

// Hands items[first..] to the program; items[0] sits at `first_index` in the slot's list.
void APSession::DeliverItems(std::vector<NetworkItem> items, std::size_t first,
                             int64_t first_index) {
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(first));
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].index = first_index + static_cast<int64_t>(first + i);
  }
  Call([this, items = std::move(items)] {
    if (auto handler = handlers.items_received) handler(items);
  });
}

void APSession::OnRoomUpdate(json& packet) {
  if (!SlotAccepted("RoomUpdate")) return;
  if (auto found = packet.find("players"); found != packet.end()) {
    // A change of alias: the games stay those that Connected named.
    std::vector<NetworkPlayer> renamed = Players(*found);
    for (NetworkPlayer& player : renamed) {
      for (const NetworkPlayer& known : players_) {
        if (known.team == player.team && known.slot == player.slot) player.game = known.game;
      }
    }
    players_ = std::move(renamed);
  }
  if (auto found = packet.find("checked_locations"); found != packet.end()) {
    Call([this, ids = Ids(*found)] {
      if (auto handler = handlers.location_checked) handler(ids);
    });
  }
  bool hint_points_changed = false;
  auto update = [&](std::optional<int64_t>& field, const char* key) {
    if (std::optional<int64_t> value = IntegerMember(packet, key)) {
      hint_points_changed = hint_points_changed || field != value;
      field = value;
    }
  };
  update(hint_points_.hint_points, "hint_points");
  update(hint_points_.hint_cost, "hint_cost");
  update(hint_points_.location_check_points, "location_check_points");
  if (hint_points_changed) {
    Call([this] {
      if (auto handler = handlers.hint_points) handler();
    });
  }
}

void APSession::OnRetrieved(json& packet) {
  if (!SlotAccepted("Retrieved")) return;
  std::map<std::string, json> values;
  for (auto& [key, value] : packet["keys"].get_ref<json::object_t&>()) {
    values.emplace(key, std::move(value));
  }
  Call([this, values = std::move(values)] {
    if (auto handler = handlers.retrieved) handler(values);
  });
}

void APSession::OnSetReply(json& packet) {
  if (!SlotAccepted("SetReply")) return;
  std::string key = std::move(packet["key"].get_ref<std::string&>());
  json value = std::move(packet["value"]);
  json original;
  if (auto found = packet.find("original_value"); found != packet.end()) {
    original = std::move(*found);
  }
  Call([this, key = std::move(key), value = std::move(value), original = std::move(original)] {
    if (auto handler = handlers.set_reply) handler(key, value, original);
  });
}

void APSession::OnDataPackage(json& packet) {
  // Asked for from RoomInfo on; one that comes before that answers nothing of this socket.
  if (state_ != APClientState::kRoomInfo && state_ != APClientState::kSlotConnected) {
    LogProblem("ignored a DataPackage packet that came before RoomInfo");
    return;
  }
  for (auto& [game, package] : packet["data"]["games"].get_ref<json::object_t&>()) {
    Call([this, game = game, package = std::move(package)] {
      if (auto handler = handlers.data_package) handler(game, package);
    });
  }
  Call([this] {
    if (auto handler = handlers.data_package_answered) handler();
  });
}

void APSession::OnInvalidPacket(const json& packet) {
  std::string text;
  if (auto found = packet.find("text"); found != packet.end() && found->is_string()) {
    text = ForLog(found->get_ref<const std::string&>(), 200);
  }
  LogProblem("the server reported an invalid packet" + (text.empty() ? "" : ": " + text));
}

void APSession::OnUnknown(const json& packet) {
  std::string name = PacketName(packet);
  if (unknown_commands_seen_.size() >= kMaxUnknownCommandsRemembered ||
      !unknown_commands_seen_.insert(name).second) {
    return;
  }
  WriteLog("AP: ignoring packets of the unknown type " + name);
}

void APSession::RequestSync() {
  auto now = Clock::now();
  if (now >= next_sync_allowed_) {
    SendSync();
  } else {
    // Too soon after the last one; Tick sends it once the interval has passed.
    sync_wanted_ = true;
  }
}

void APSession::SendSync() {
  sync_wanted_ = false;
  next_sync_allowed_ = Clock::now() + timings_.sync_interval;
  link_.SendText(SyncFrame());
}

bool APSession::ConnectSlot(const std::string& name, const std::string& password,
                            int items_handling, const std::vector<std::string>& tags,
                            APVersion version) {
  if (stopped_) return false;
  if (state_ == APClientState::kSlotConnected) {
    // Logging in again on the same socket would restart the server's item count without a new
    // RoomInfo to tell the program; a fresh socket keeps the two in step.
    DropSocket("the slot is logging in again");
    return false;
  }
  if (state_ != APClientState::kRoomInfo || connect_pending_) return false;
  ConnectRequest request;
  request.name = name;
  request.password = password;
  request.game = game_;
  request.uuid = uuid_;
  request.version_major = version.major;
  request.version_minor = version.minor;
  request.version_build = version.build;
  request.items_handling = items_handling;
  request.tags = tags;
  if (!link_.SendText(ConnectFrame(request))) return false;
  connect_pending_ = true;
  refused_ = false;
  connect_deadline_ = Clock::now() + timings_.connect_reply_timeout;
  WriteLog("AP: sent Connect for slot " + ForLog(name, 60) + " (version " + VersionText(version) +
           ", items_handling " + std::to_string(items_handling) + ")");
  return true;
}

bool APSession::Get(const std::vector<std::string>& keys) {
  return !stopped_ && state_ == APClientState::kSlotConnected &&
         link_.SendText(KeysFrame("Get", keys));
}

bool APSession::SetNotify(const std::vector<std::string>& keys) {
  return !stopped_ && state_ == APClientState::kSlotConnected &&
         link_.SendText(KeysFrame("SetNotify", keys));
}

bool APSession::Say(const std::string& text) {
  return !stopped_ && state_ == APClientState::kSlotConnected && link_.SendText(SayFrame(text));
}

bool APSession::GetDataPackage(const std::vector<std::string>& games) {
  return !stopped_ &&
         (state_ == APClientState::kRoomInfo || state_ == APClientState::kSlotConnected) &&
         link_.SendText(GetDataPackageFrame(games));
}

void APSession::DropSocket(const std::string& reason) {
  if (stopped_) return;
  link_.CloseSocket();
  inbound_.clear();
  queued_bytes_ = 0;
  frame_ = Frame{};
  if (state_ == APClientState::kDisconnected) {
    // Its open had not been handled yet: the program never saw this socket.
    WriteLog("AP: connection closed (" + reason + ")");
    link_.SocketEnded(true);
    return;
  }
  // A refused slot's socket that went silent is not opened again, as if the server had closed it.
  SocketLost(reason, !refused_);
}

void APSession::SocketLost(const std::string& reason, bool reconnect) {
  if (state_ == APClientState::kDisconnected) return;
  bool had_slot = state_ == APClientState::kSlotConnected;
  state_ = APClientState::kDisconnected;
  connect_pending_ = false;
  sync_wanted_ = false;
  frame_ = Frame{};
  WriteLog("AP: connection closed (" + reason + ")");
  if (had_slot) {
    Call([this] {
      if (auto handler = handlers.slot_disconnected) handler();
    });
  }
  Call([this] {
    if (auto handler = handlers.socket_disconnected) handler();
  });
  link_.SocketEnded(reconnect);
}

void APSession::ReportConnectionError(APConnectionError kind, std::string message) {
  WriteLog("AP: " + message);
  Call([this, kind, message = std::move(message)] {
    if (auto handler = handlers.connection_error) handler(kind, message);
  });
}

void APSession::ReportAttempt(std::optional<Clock::time_point> next_attempt) {
  Call([this, next_attempt] {
    if (auto handler = handlers.attempt) handler(next_attempt);
  });
}

void APSession::Stop() {
  stopped_ = true;
  state_ = APClientState::kDisconnected;
  connect_pending_ = false;
  calls_.clear();
  inbound_.clear();
  queued_bytes_ = 0;
  frame_ = Frame{};
}

void APSession::Call(std::function<void()> call) {
  calls_.emplace_back([this, call = std::move(call)] {
    if (!stopped_) call();
  });
}

void APSession::LogProblem(const std::string& line) {
  // A hostile server could otherwise fill the disk with log lines.
  auto now = Clock::now();
  if (now - log_window_start_ >= kLogWindow) {
    if (suppressed_in_window_ > 0) {
      WriteLog("AP: " + std::to_string(suppressed_in_window_) +
               " more problems with server packets were not logged");
    }
    log_window_start_ = now;
    logged_in_window_ = 0;
    suppressed_in_window_ = 0;
  }
  if (logged_in_window_ < kLogLinesPerWindow) {
    ++logged_in_window_;
    WriteLog("AP: " + line);
  } else {
    ++suppressed_in_window_;
  }
}

}  // namespace ap
