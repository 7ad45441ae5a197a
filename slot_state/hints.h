#pragma once

// Hints, and the names they are shown with. The server keeps every slot's hints under the
// read-only data-storage key "_read_hints_<team>_<slot>": a list of which location (of the finding
// player's world) holds which item (of the receiving player's game). Their items and locations are
// numbers; the names come from each game's data package, and the players' names and games from
// the Connected packet.
//
// Everything here comes from the server and is read as outside input: a value of the wrong shape
// is skipped (each element of a list on its own), every list is bounded, and nothing read here
// throws.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Hint {
  int receiving_player = 0;
  int finding_player = 0;
  int64_t location = 0;  // of the finding player's world
  int64_t item = 0;      // of the receiving player's game
  bool found = false;
  // Newer servers: the hint's status (kHintStatusFound once found); -1 when the hint has none.
  int status = -1;
  std::string entrance;
  int item_flags = 0;
  bool operator==(const Hint&) const = default;
};

inline constexpr int kHintStatusFound = 40;
// A slot has one hint per location at most, and no game has a hundred thousand locations.
inline constexpr size_t kMostHints = 100000;

// The hints value of the data storage: a list of hint objects. Elements that are no hint are left
// out and counted in *skipped; a value that is no list (null: no hints yet) gives none. At most
// kMostHints are read.
std::vector<Hint> ReadHints(const nlohmann::json& value, size_t* skipped = nullptr);

// The names of one game's items and locations by id, from its data package.
struct GameNames {
  std::string game;
  std::string checksum;  // empty when the package has none
  std::unordered_map<int64_t, std::string> items;
  std::unordered_map<int64_t, std::string> locations;
};

// Bounds on one data package: larger ones are read no further (and their names cut).
inline constexpr size_t kMostNamesPerGame = 200000;
inline constexpr size_t kLongestName = 400;

// What one game's names take in memory, near enough: their bytes, and kBytesPerName for the
// entry that holds each. The names of all the games a slot holds at once stay below
// kMostNameBytes, more than a room of a hundred large games needs.
inline constexpr size_t kBytesPerName = 64;
inline constexpr size_t kMostNameBytes = size_t{64} << 20;
size_t GameNamesBytes(const GameNames& names);

// One game's entry of a data package: {"item_name_to_id": {name: id}, "location_name_to_id":
// {name: id}, "checksum": "..."}. Inside a table, an entry whose id is no integer within +-2^53 or
// whose name is longer than kLongestName bytes is skipped. Nothing, with the reason in *problem,
// when the entry is no object, lacks either table, or has a table of entries that are all skipped
// (an empty table is fine).
std::optional<GameNames> ReadGameNames(const std::string& game, const nlohmann::json& package,
                                       std::string* problem = nullptr);

// A name from the server (another game's item or location, a player) as the views show it:
// control characters, line and paragraph separators and bidirectional formatting marks are
// written out as escapes ("\x0A", "\u202E"), and so is every byte that is no part of valid UTF-8,
// so that a name can neither break its row nor reorder the text around it.
std::string ShownName(std::string_view name);

// What the popups and the Hints page show of one hint, names filled in where they are known and
// passed through ShownName.
struct HintView {
  Hint hint;
  std::string item;             // "Hookshot", or "item 1234" while its game's names are unknown
  std::string location;         // "Hub Room - ORANGE", or "location 5678"
  std::string finder;           // the finding player's name, or "player 3"
  std::string receiver;         // the receiving player's name
  bool found_by_us = false;     // the location is in our slot's world
  bool received_by_us = false;  // the item is our slot's
  // Found, as the hint says, or the location is one of ours and checked.
  bool done = false;
  bool operator==(const HintView&) const = default;
};

// The key of a slot's hints: "_read_hints_<team>_<slot>".
std::string HintsKey(int team, int slot);
