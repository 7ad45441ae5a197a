#include "connection/ap_client/packets.h"

#include <cstdio>
#include <limits>
#include <map>
#include <span>
#include <utility>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

namespace ap {
namespace {

using nlohmann::json;

// The shared pieces of every packet schema. The range bounds are exact as doubles, which is how
// the validator compares them, and make every id a safe integer.
constexpr const char* kDefinitions = R"({
  "id": {"type": "integer", "minimum": -9007199254740991, "maximum": 9007199254740991},
  "count": {"type": "integer", "minimum": 0, "maximum": 9007199254740991},
  "small": {"type": "integer", "minimum": 0, "maximum": 2147483647},
  "ids": {"type": "array", "items": {"$ref": "#/definitions/id"}},
  "strings": {"type": "array", "items": {"type": "string"}},
  "objects": {"type": "array", "items": {"type": "object"}},
  "version": {
    "type": "object",
    "required": ["major", "minor", "build"],
    "properties": {
      "major": {"type": "integer"}, "minor": {"type": "integer"}, "build": {"type": "integer"}
    }
  },
  "item": {
    "type": "object",
    "required": ["item", "location", "player", "flags"],
    "properties": {
      "item": {"$ref": "#/definitions/id"},
      "location": {"$ref": "#/definitions/id"},
      "player": {"$ref": "#/definitions/small"},
      "flags": {"$ref": "#/definitions/small"}
    }
  }
})";

// One schema per packet the tracker reads. Unknown members are always allowed: the server adds
// "class" markers and newer servers add fields. Members the tracker does not read are not
// checked: a bad "players" or "hint_points" must not cost the slot its connection. (slot_data
// goes to the program as it is, which reads what it can of it; the errors of ConnectionRefused
// are read as far as they can be.)
constexpr const char* kPacketSchemas = R"({
  "envelope": {
    "type": "object", "required": ["cmd"], "properties": {"cmd": {"type": "string"}}
  },
  "RoomInfo": {
    "type": "object",
    "properties": {
      "version": {"$ref": "#/definitions/version"},
      "generator_version": {"$ref": "#/definitions/version"},
      "tags": {"$ref": "#/definitions/strings"},
      "password": {"type": "boolean"},
      "permissions": {"type": "object"},
      "hint_cost": {"type": "integer"},
      "location_check_points": {"type": "integer"},
      "games": {"$ref": "#/definitions/strings"},
      "datapackage_checksums": {"type": "object"},
      "seed_name": {"type": "string"},
      "time": {"type": "number"}
    }
  },
  "Connected": {
    "type": "object",
    "required": ["team", "slot", "missing_locations", "checked_locations"],
    "properties": {
      "team": {"$ref": "#/definitions/small"},
      "slot": {"$ref": "#/definitions/small"},
      "missing_locations": {"$ref": "#/definitions/ids"},
      "checked_locations": {"$ref": "#/definitions/ids"}
    }
  },
  "ConnectionRefused": {"type": "object"},
  "ReceivedItems": {
    "type": "object",
    "required": ["index", "items"],
    "properties": {
      "index": {"$ref": "#/definitions/count"},
      "items": {"type": "array", "items": {"$ref": "#/definitions/item"}}
    }
  },
  "RoomUpdate": {
    "type": "object",
    "properties": {
      "checked_locations": {"$ref": "#/definitions/ids"},
      "hint_points": {"type": "integer"},
      "players": {"$ref": "#/definitions/objects"},
      "permissions": {"type": "object"},
      "hint_cost": {"type": "integer"},
      "location_check_points": {"type": "integer"}
    }
  },
  "Retrieved": {
    "type": "object", "required": ["keys"], "properties": {"keys": {"type": "object"}}
  },
  "SetReply": {
    "type": "object",
    "required": ["key", "value"],
    "properties": {"key": {"type": "string"}, "slot": {"type": "integer"}}
  },
  "DataPackage": {
    "type": "object",
    "required": ["data"],
    "properties": {
      "data": {
        "type": "object",
        "required": ["games"],
        "properties": {"games": {"type": "object", "additionalProperties": {"type": "object"}}}
      }
    }
  }
})";

bool IsId(const json& value) {
  if (value.is_number_unsigned()) {
    return value.get<json::number_unsigned_t>() <= static_cast<uint64_t>(kMaxSafeInteger);
  }
  if (!value.is_number_integer()) return false;
  int64_t number = value.get<int64_t>();
  return number >= -kMaxSafeInteger && number <= kMaxSafeInteger;
}

bool IsSmall(const json& value) {
  if (value.is_number_unsigned()) {
    return value.get<json::number_unsigned_t>() <= std::numeric_limits<int32_t>::max();
  }
  if (!value.is_number_integer()) return false;
  int64_t number = value.get<int64_t>();
  return number >= 0 && number <= std::numeric_limits<int32_t>::max();
}

// One pass over the members rather than four look-ups: this runs for every received item.
bool IsNetworkItem(const json& value) {
  if (!value.is_object()) return false;
  int found = 0;
  for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
    if (key == "item" || key == "location") {
      if (!IsId(member)) return false;
      ++found;
    } else if (key == "player" || key == "flags") {
      if (!IsSmall(member)) return false;
      ++found;
    }
  }
  return found == 4;
}

// Arrays that can hold many thousands of elements of one fixed shape. The validator is slow on
// them, so their elements are checked here by the very rules of the schema's definition, and the
// arrays are held out while the validator checks the rest of the packet.
struct LargeArray {
  const char* member;
  bool (*element_ok)(const json&);
  const char* element_kind;
};

constexpr LargeArray kIdArray[] = {{"checked_locations", IsId, "an integer id within ±2^53"},
                                   {"missing_locations", IsId, "an integer id within ±2^53"}};
constexpr LargeArray kItemArray[] = {{"items", IsNetworkItem, "a valid NetworkItem"}};

struct Schemas {
  Schemas() {
    json definitions = json::parse(kDefinitions);
    json documents = json::parse(kPacketSchemas);
    auto build = [&](const char* name, valijson::Schema& schema) {
      json document = documents.at(name);
      document["definitions"] = definitions;
      valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
      parser.populateSchema(valijson::adapters::NlohmannJsonAdapter(document), schema);
    };
    build("envelope", envelope);
    build("RoomInfo", room_info);
    build("Connected", connected);
    build("ConnectionRefused", connection_refused);
    build("ReceivedItems", received_items);
    build("RoomUpdate", room_update);
    build("Retrieved", retrieved);
    build("SetReply", set_reply);
    build("DataPackage", data_package);
  }

  valijson::Schema envelope;
  valijson::Schema room_info;
  valijson::Schema connected;
  valijson::Schema connection_refused;
  valijson::Schema received_items;
  valijson::Schema room_update;
  valijson::Schema retrieved;
  valijson::Schema set_reply;
  valijson::Schema data_package;
};

// Compiled once, on first use, and only read afterwards.
const Schemas& GetSchemas() {
  static const Schemas schemas;
  return schemas;
}

// Runs the validator; on failure describes the first problem found, with its path, when asked.
bool Validate(const valijson::Schema& schema, const json& packet, std::string& error,
              bool describe) {
  valijson::adapters::NlohmannJsonAdapter target(packet);
  // A first run without results stops at the first failure, which keeps bad packets cheap.
  if (valijson::Validator(valijson::Validator::kStrongTypes).validate(schema, target, nullptr)) {
    return true;
  }
  if (!describe) {
    error = "does not match its schema";
    return false;
  }
  valijson::ValidationResults results;
  valijson::Validator(valijson::Validator::kStrongTypes).validate(schema, target, &results);
  valijson::ValidationResults::Error first;
  if (!results.popError(first)) {
    error = "does not match its schema";
    return false;
  }
  std::string path;
  for (const auto& step : first.context) {
    if (step == "<root>") continue;
    path += step;
  }
  error = (path.empty() ? "" : path + ": ") + first.description;
  return false;
}

const std::map<std::string, PacketType, std::less<>>& PacketTypes() {
  static const std::map<std::string, PacketType, std::less<>> types = {
      {"RoomInfo", PacketType::kRoomInfo},
      {"Connected", PacketType::kConnected},
      {"ConnectionRefused", PacketType::kConnectionRefused},
      {"ReceivedItems", PacketType::kReceivedItems},
      {"RoomUpdate", PacketType::kRoomUpdate},
      {"Retrieved", PacketType::kRetrieved},
      {"SetReply", PacketType::kSetReply},
      {"InvalidPacket", PacketType::kInvalidPacket},
      {"PrintJSON", PacketType::kIgnored},
      {"Bounced", PacketType::kIgnored},
      {"DataPackage", PacketType::kDataPackage},
      {"LocationInfo", PacketType::kIgnored},
  };
  return types;
}

const valijson::Schema* SchemaFor(PacketType type) {
  const Schemas& schemas = GetSchemas();
  switch (type) {
    case PacketType::kRoomInfo:
      return &schemas.room_info;
    case PacketType::kConnected:
      return &schemas.connected;
    case PacketType::kConnectionRefused:
      return &schemas.connection_refused;
    case PacketType::kReceivedItems:
      return &schemas.received_items;
    case PacketType::kRoomUpdate:
      return &schemas.room_update;
    case PacketType::kRetrieved:
      return &schemas.retrieved;
    case PacketType::kSetReply:
      return &schemas.set_reply;
    case PacketType::kDataPackage:
      return &schemas.data_package;
    default:
      return nullptr;
  }
}

std::span<const LargeArray> LargeArraysOf(PacketType type) {
  switch (type) {
    case PacketType::kConnected:
    case PacketType::kRoomUpdate:
      return kIdArray;
    case PacketType::kReceivedItems:
      return kItemArray;
    default:
      return {};
  }
}

// Puts the held-out arrays back into the packet, also when validation throws.
class HeldArrays {
 public:
  explicit HeldArrays(json& packet) : packet_(packet) {}
  HeldArrays(const HeldArrays&) = delete;
  HeldArrays& operator=(const HeldArrays&) = delete;
  ~HeldArrays() {
    for (auto& [member, value] : held_) packet_[member] = std::move(value);
  }
  void Hold(const char* member, json& value) {
    held_.emplace_back(member, std::move(value));
    value = json::array();
  }

 private:
  json& packet_;
  std::vector<std::pair<const char*, json>> held_;
};

}  // namespace

namespace {

PacketType Check(json& packet, std::string& error, bool hold_large_arrays, bool describe) {
  error.clear();
  if (!Validate(GetSchemas().envelope, packet, error, true)) {
    error = "not a packet (" + error + ")";
    return PacketType::kUnknown;
  }
  const auto& cmd = packet["cmd"].get_ref<const std::string&>();
  auto known = PacketTypes().find(cmd);
  if (known == PacketTypes().end()) return PacketType::kUnknown;
  PacketType type = known->second;
  const valijson::Schema* schema = SchemaFor(type);
  if (schema == nullptr) return type;

  HeldArrays held(packet);
  for (const LargeArray& large : LargeArraysOf(type)) {
    if (!hold_large_arrays) break;
    auto member = packet.find(large.member);
    if (member == packet.end() || !member->is_array()) continue;
    const auto& elements = member->get_ref<const json::array_t&>();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (!large.element_ok(elements[i])) {
        error =
            std::string(large.member) + "[" + std::to_string(i) + "] is not " + large.element_kind;
        return type;
      }
    }
    held.Hold(large.member, *member);
  }
  Validate(*schema, packet, error, describe);
  return type;
}

}  // namespace

PacketType CheckPacket(json& packet, std::string& error, bool describe) {
  return Check(packet, error, true, describe);
}

PacketType CheckPacketBySchemaOnly(json& packet, std::string& error) {
  return Check(packet, error, false, true);
}

std::string PacketName(const json& packet) {
  if (packet.is_object()) {
    auto cmd = packet.find("cmd");
    if (cmd != packet.end() && cmd->is_string()) {
      return ForLog(cmd->get_ref<const std::string&>(), 40);
    }
  }
  return "?";
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut short).
std::size_t Utf8SequenceLength(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::size_t RepairUtf8(std::string_view text, std::string& repaired) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t malformed = 0;
  std::size_t copied = 0;  // text[0, copied) is in `repaired` already
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (std::size_t length = Utf8SequenceLength(text.substr(i)); length > 0) {
      i += length;
    } else {
      if (malformed++ == 0) {
        repaired.clear();
        repaired.reserve(text.size() + 2 * kReplacement.size());
      }
      repaired.append(text.substr(copied, i - copied)).append(kReplacement);
      copied = ++i;
    }
  }
  if (malformed > 0) repaired.append(text.substr(copied));
  return malformed;
}

std::string ForLog(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(text.substr(i)) : 1;
    // A character that would not fit whole is left out with the rest.
    if (out.size() >= limit || (length > 1 && out.size() + length > limit)) {
      out += "...";
      break;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Control characters, and bytes that are no part of well-formed UTF-8.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += static_cast<char>(byte);
    }
    ++i;
  }
  return out;
}

std::string SecondsText(std::chrono::milliseconds duration) {
  auto tenths = duration.count() / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " s";
}

namespace {
std::string Dump(const json& value) {
  // Text typed by the user may not be valid UTF-8; replace such bytes rather than throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace

std::string ConnectFrame(const ConnectRequest& request) {
  json packet = {
      {"cmd", "Connect"},
      {"password", request.password},
      {"game", request.game},
      {"name", request.name},
      {"uuid", request.uuid},
      {"version",
       {{"major", request.version_major},
        {"minor", request.version_minor},
        {"build", request.version_build},
        {"class", "Version"}}},
      {"items_handling", request.items_handling},
      {"tags", request.tags},
      {"slot_data", true},
  };
  return Dump(json::array({std::move(packet)}));
}

std::string KeysFrame(std::string_view cmd, const std::vector<std::string>& keys) {
  return Dump(json::array({{{"cmd", cmd}, {"keys", keys}}}));
}

std::string GetDataPackageFrame(const std::vector<std::string>& games) {
  return Dump(json::array({{{"cmd", "GetDataPackage"}, {"games", games}}}));
}

std::string SyncFrame() { return R"([{"cmd":"Sync"}])"; }

std::string SayFrame(const std::string& text) {
  return Dump(json::array({{{"cmd", "Say"}, {"text", text}}}));
}

}  // namespace ap
