#pragma once

// The Archipelago packets on the wire: reading a frame the server sent, checking each packet of
// it against our schemas before anything reads it, and writing the few packets the tracker sends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ap_client/network_item.h"

namespace ap {

inline constexpr std::size_t kMaxFrameBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxJsonDepth = 128;
// Ids travel as JSON numbers and are only trusted as exact integers within ±(2^53 - 1).
inline constexpr int64_t kMaxSafeInteger = (int64_t{1} << 53) - 1;

// One frame from the server.
struct Frame {
  nlohmann::json packets;  // the JSON array
  // Item lists already read into NetworkItems, by packet position: the "items" of a ReceivedItems
  // packet whose every element is a plain NetworkItem (the four integer fields within the
  // schema's ranges, and at most a "class" of "NetworkItem"). Their array in `packets` is left
  // empty. Building thousands of small JSON objects only to read four numbers out of each would
  // cost most of the time of a big packet. Every other list stays in `packets`.
  std::map<std::size_t, std::vector<NetworkItem>> items;
  // Bytes of the frame that were no part of well-formed UTF-8, read as U+FFFD (see ParseFrame).
  std::size_t malformed_bytes = 0;
};

// Parses one text frame, which must be a JSON array of packets. Fails, with a short reason in
// `error`, on a frame larger than kMaxFrameBytes, invalid JSON (NaN and Infinity included),
// nesting deeper than kMaxJsonDepth, or a root that is not an array. The depth is enforced while
// parsing, so no recursion ever sees a deeper document. Integers beyond int64 are kept as
// floating-point numbers, so they fail every integer check. With `repair_utf8`, bytes that are
// not well-formed UTF-8 are read as U+FFFD each, so that one bad name in what a server sent does
// not cost the whole frame; without it they fail the parse.
bool ParseFrame(std::string_view text, Frame& frame, std::string& error, bool repair_utf8 = false);

enum class PacketType {
  kRoomInfo,
  kConnected,
  kConnectionRefused,
  kReceivedItems,
  kRoomUpdate,
  kRetrieved,
  kSetReply,
  kDataPackage,
  kIgnored,  // known packets the tracker has no use for: PrintJSON, Bounced, LocationInfo, ...
  kInvalidPacket,
  kUnknown,
};

// Checks one element of a frame: an object with a string "cmd", and then the schema of that
// command. Returns the packet's type; `error` is left empty when the packet passed and holds the
// reason otherwise. The packet is only borrowed: large id and item arrays are moved aside while
// the schema runs and put back before returning. Finding where a packet fails takes a second run
// of the validator that gathers every problem in it, seconds on a huge hostile packet; without
// `describe` a failure is only named.
PacketType CheckPacket(nlohmann::json& packet, std::string& error, bool describe = true);
// The same check with the validator alone, large arrays included: slower, and always of the same
// verdict as CheckPacket. For tests that hold the two to that.
PacketType CheckPacketBySchemaOnly(nlohmann::json& packet, std::string& error);

// The "cmd" of a packet for log lines, or "?" when it has none.
std::string PacketName(const nlohmann::json& packet);

// How many bytes of `text` are no part of well-formed UTF-8; when there are some, `repaired` is
// set to `text` with each of them replaced by U+FFFD.
std::size_t RepairUtf8(std::string_view text, std::string& repaired);
// Text from the server made safe for one log line: control characters and bytes that are not
// well-formed UTF-8 escaped, cut to about `limit` bytes.
std::string ForLog(std::string_view text, std::size_t limit = 160);
// "1 s", "0.5 s", "15 s": a duration for log lines.
std::string SecondsText(std::chrono::milliseconds duration);

struct ConnectRequest {
  std::string name;
  std::string password;
  std::string game;
  std::string uuid;
  int version_major = 0;
  int version_minor = 0;
  int version_build = 0;
  int items_handling = 0;
  std::vector<std::string> tags;
};

// Frames the tracker sends, each a one-element array.
std::string ConnectFrame(const ConnectRequest& request);
std::string KeysFrame(std::string_view cmd, const std::vector<std::string>& keys);
std::string GetDataPackageFrame(const std::vector<std::string>& games);
std::string SyncFrame();
// A chat message to the room (the server reads "!hint ITEM" and the like as commands).
std::string SayFrame(const std::string& text);

}  // namespace ap
