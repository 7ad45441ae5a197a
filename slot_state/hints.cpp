// Reading hints and data packages from the server's values, and the slot state's hints with the
// names they are shown with.

#include "slot_state/hints.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "slot_state/slot_state.h"
#include "util/log.h"

namespace {

using nlohmann::json;

// Ids travel as JSON numbers and are only trusted as exact integers within +-(2^53 - 1).
constexpr int64_t kMaxSafeInteger = (int64_t{1} << 53) - 1;

// Non-negative numbers are tested as unsigned first, because a value above the int64_t range would
// change if read straight as signed. For example, 9007199254740991 is accepted and
// 9007199254740992 gives nullopt. A number stored as floating point, even 5.0, is refused by the
// integer test below.
std::optional<int64_t> SafeInteger(const json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(kMaxSafeInteger)) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (!value.is_number_integer()) return std::nullopt;
  auto number = value.get<int64_t>();
  if (number < -kMaxSafeInteger || number > kMaxSafeInteger) return std::nullopt;
  return number;
}

// A slot number or a flag set: a whole number within int.
std::optional<int> SmallInteger(const json& value) {
  std::optional<int64_t> number = SafeInteger(value);
  // The range is checked before the cast, since the cast would silently change a larger number:
  // 3000000000 passes SafeInteger but is refused here.
  if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
  return static_cast<int>(*number);
}

// Five members are required: both players, the location, the item and a boolean "found". If one is
// absent, out of range or of another type, the whole hint is refused, and ReadHints counts it as
// skipped.
std::optional<Hint> ReadHint(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Hint hint;
  auto integer = [&](const char* key) -> std::optional<int64_t> {
    auto it = value.find(key);
    return it == value.end() ? std::nullopt : SafeInteger(*it);
  };
  auto small = [&](const char* key) -> std::optional<int> {
    auto it = value.find(key);
    return it == value.end() ? std::nullopt : SmallInteger(*it);
  };
  std::optional<int> receiving = small("receiving_player");
  std::optional<int> finding = small("finding_player");
  std::optional<int64_t> location = integer("location");
  std::optional<int64_t> item = integer("item");
  auto found = value.find("found");
  if (!receiving || !finding || !location || !item || found == value.end() ||
      !found->is_boolean()) {
    return std::nullopt;
  }
  hint.receiving_player = *receiving;
  hint.finding_player = *finding;
  hint.location = *location;
  hint.item = *item;
  hint.found = found->get<bool>();
  // The optional members are read when they have their type and left at their defaults otherwise.
  if (std::optional<int> status = small("status")) hint.status = *status;
  if (std::optional<int> flags = small("item_flags")) hint.item_flags = *flags;
  if (auto entrance = value.find("entrance"); entrance != value.end() && entrance->is_string()) {
    // An overlong entrance is cut to kLongestName bytes, so it does not cost the hint.
    hint.entrance = entrance->get<std::string>().substr(0, kLongestName);
  }
  return hint;
}

// One name table of a data package, id by name, into name by id. Nothing, with the reason, when
// the table is missing, or has entries of which none can be used (every name too long, say): such a
// package is spoiled, not empty.
std::optional<std::string> ReadNameTable(const json& package, const std::string& key,
                                         std::unordered_map<int64_t, std::string>& names) {
  auto table = package.find(key);
  if (table == package.end() || !table->is_object()) return "has no table \"" + key + "\"";
  for (const auto& [name, id] : table->items()) {
    if (names.size() >= kMostNamesPerGame) break;
    std::optional<int64_t> number = SafeInteger(id);
    if (!number || name.size() > kLongestName) continue;
    names.emplace(*number, name);
  }
  if (names.empty() && !table->empty()) {
    return "has no usable entry among the " + std::to_string(table->size()) + " of \"" + key + "\"";
  }
  return std::nullopt;
}

// The code point of the UTF-8 sequence at the start of `text` and its length in bytes; length 0
// for a byte that starts no valid sequence (overlong forms and surrogates included).
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, smallest = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() < length) return {0, 0};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {0, 0};
  return {point, length};
}

// Characters that would break a row or move text around them: controls (C0, DEL, C1), the line
// and paragraph separators, and the bidirectional marks, embeddings, overrides and isolates.
bool IsUnsafeToShow(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C || point == 0x200E ||
         point == 0x200F || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  char escape[12];
  while (!name.empty()) {
    auto [point, length] = DecodeUtf8(name);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(name[0]));
      shown += escape;
      length = 1;
    } else if (IsUnsafeToShow(point)) {
      std::snprintf(escape, sizeof escape, point <= 0xFF ? "\\x%02X" : "\\u%04X",
                    static_cast<unsigned>(point));
      shown += escape;
    } else {
      shown.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return shown;
}

// Keeps the order of the list. A value that is no array gives no hints and a skipped count of 0,
// so StoreHints has to tell null from other values itself.
std::vector<Hint> ReadHints(const json& value, size_t* skipped) {
  std::vector<Hint> hints;
  size_t bad = 0;
  if (value.is_array()) {
    for (const json& element : value) {
      if (hints.size() >= kMostHints) {
        // Elements past the limit are counted without being parsed, which is why the loop goes on:
        // a list three longer than kMostHints, all valid, reports 3 skipped.
        ++bad;
        continue;
      }
      if (std::optional<Hint> hint = ReadHint(element)) {
        hints.push_back(std::move(*hint));
      } else {
        ++bad;
      }
    }
  }
  if (skipped != nullptr) *skipped = bad;
  return hints;
}

std::optional<GameNames> ReadGameNames(const std::string& game, const json& package,
                                       std::string* problem) {
  auto fail = [&](std::string reason) {
    if (problem != nullptr) *problem = std::move(reason);
    return std::nullopt;
  };
  if (!package.is_object()) return fail("is not a JSON object");
  GameNames names;
  names.game = game;
  if (auto why = ReadNameTable(package, "item_name_to_id", names.items)) return fail(*why);
  if (auto why = ReadNameTable(package, "location_name_to_id", names.locations)) return fail(*why);
  if (auto checksum = package.find("checksum");
      checksum != package.end() && checksum->is_string()) {
    names.checksum = checksum->get<std::string>().substr(0, kLongestName);
  }
  return names;
}

// Team 0 and slot 3 give "_read_hints_0_3".
std::string HintsKey(int team, int slot) {
  return "_read_hints_" + std::to_string(team) + "_" + std::to_string(slot);
}

void SlotState::SetHintSlot(int team, int slot, std::map<int, std::string> games_by_slot) {
  {
    std::lock_guard lock(mutex);
    if (slot != hint_slot || team != hint_team) {
      hints.clear();
      hints_at_locations.clear();
    }
    hint_team = team;
    hint_slot = slot;
    hints_key = HintsKey(team, slot);
    player_games = std::move(games_by_slot);
    ChangedLocked(kHints);
  }
  Notify();
}

std::string SlotState::GetHintsKey() const {
  std::lock_guard lock(mutex);
  return hints_key;
}

void SlotState::StoreHints(const json& value) {
  // Null is a slot without hints yet; anything else that is no list says nothing, and the hints
  // held stay.
  if (!value.is_array() && !value.is_null()) {
    WriteLog("Hints: the value is no list; the hints held are kept");
    return;
  }
  size_t skipped = 0;
  std::vector<Hint> read = ReadHints(value, &skipped);
  const size_t count = read.size();
  {
    std::lock_guard lock(mutex);
    hints = std::move(read);
    hints_at_locations.clear();
    for (size_t i = 0; i < hints.size(); ++i) {
      if (hints[i].finding_player == hint_slot) hints_at_locations.emplace(hints[i].location, i);
    }
    ChangedLocked(kHints);
  }
  Notify();
  std::string line = "Hints: " + std::to_string(count) + " for this slot";
  if (skipped > 0) line += "; " + std::to_string(skipped) + " skipped as no hint";
  WriteLog(line);
}

size_t GameNamesBytes(const GameNames& names) {
  size_t bytes = 0;
  for (const auto* table : {&names.items, &names.locations}) {
    for (const auto& [id, name] : *table) bytes += kBytesPerName + name.size();
  }
  return bytes;
}

bool SlotState::StoreGameNames(GameNames names) {
  const size_t bytes = GameNamesBytes(names);
  auto shared = std::make_shared<const GameNames>(std::move(names));
  // Names replaced are freed after the lock is released, as are names refused.
  std::shared_ptr<const GameNames> old;
  const bool stored = StoreGameNamesLocked(shared, bytes, old);
  Notify();
  return stored;
}

bool SlotState::StoreGameNamesLocked(std::shared_ptr<const GameNames>& shared, size_t bytes,
                                     std::shared_ptr<const GameNames>& old) {
  std::lock_guard lock(mutex);
  ChangedLocked(kNames);
  const std::string name = shared->game;
  if (auto held = game_names.find(name); held != game_names.end()) {
    // Stale names of an older package would be worse than none, also when the new ones are
    // refused.
    old = std::move(held->second);
    game_names.erase(held);
    game_names_bytes.erase(name);
  }
  size_t held_bytes = 0;
  for (const auto& [other, other_bytes] : game_names_bytes) held_bytes += other_bytes;
  if (held_bytes + bytes > kMostNameBytes) {
    refused_game_names[name] = shared->checksum;
    return false;
  }
  refused_game_names.erase(name);
  game_names_bytes[name] = bytes;
  game_names.emplace(name, std::move(shared));
  return true;
}

bool SlotState::NeedsGameNames(const std::string& game_name, const std::string& checksum) const {
  std::lock_guard lock(mutex);
  if (auto refused = refused_game_names.find(game_name);
      refused != refused_game_names.end() && refused->second == checksum) {
    return false;
  }
  auto it = game_names.find(game_name);
  return it == game_names.end() || checksum.empty() || it->second->checksum != checksum;
}
