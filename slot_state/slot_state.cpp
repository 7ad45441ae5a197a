// The slot state: its updates, the slot_data reader, and the accessors. Each accessor takes the
// lock for one member read or one container lookup; none allocates except GetPaintingMapping (a
// copy) and the data-storage questions (which build their key).

#include "slot_state/slot_state.h"

#include <array>
#include <climits>
#include <nlohmann/json.hpp>
#include <utility>

#include "game_data/world.h"
#include "util/log.h"

namespace {

using nlohmann::json;

// A short, always printable rendering of a server value for a log line.
std::string Excerpt(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  constexpr size_t kMaxLength = 80;
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength) + "...";
  return text;
}

// A JSON number as an int: integers as they are, floating point truncated toward zero. Nothing for
// a number outside int's range (so no server value can overflow a conversion) or another type.
std::optional<int> NumberToInt(const json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<int64_t>();
    if (number < INT_MIN || number > INT_MAX) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.is_number_float()) {
    double number = value.get<double>();
    // Strict bounds one past each end keep every value that truncates into range.
    if (!(number > static_cast<double>(INT_MIN) - 1.0 &&
          number < static_cast<double>(INT_MAX) + 1.0)) {
      return std::nullopt;
    }
    return static_cast<int>(number);
  }
  return std::nullopt;
}

enum class OptionKind {
  kNumber,        // the enumerations: only JSON numbers
  kNumberOrBool,  // everything else: a boolean also counts, as 1 or 0
};

enum class OptionPresence {
  kExpected,  // the server always sends it; a missing key is logged
  kOptional,  // absent means false, silently
};

// One slot_data option as an int, or nothing (logged) when it is missing or unusable.
std::optional<int> OptionValue(const json& slot_data, const char* key, OptionKind kind,
                               OptionPresence presence) {
  auto it = slot_data.find(key);
  if (it == slot_data.end()) {
    if (presence == OptionPresence::kExpected) {
      WriteLog(std::string("Slot data has no \"") + key + "\"; using the default");
    }
    return std::nullopt;
  }
  std::optional<int> number;
  if (kind == OptionKind::kNumberOrBool && it->is_boolean()) {
    number = it->get<bool>() ? 1 : 0;
  } else {
    number = NumberToInt(*it);
  }
  if (!number) {
    WriteLog(std::string("Slot data \"") + key + "\" is not a usable number (" + Excerpt(*it) +
             "); using the default");
  }
  return number;
}

// The sunwarp permutation: twelve sunwarp indices, entrances of the 1..6-dot pairs, then their
// exits in the same order.
std::optional<std::array<int, 12>> ReadSunwarpPermutation(const json& value) {
  if (!value.is_array() || value.size() != 12) return std::nullopt;
  std::array<int, 12> indices{};
  for (size_t i = 0; i < indices.size(); ++i) {
    auto index = NumberToInt(value[i]);
    if (!index) return std::nullopt;
    indices[i] = *index;
  }
  return indices;
}

}  // namespace

// The slot's options as one slot_data object gives them, each at its default where the value is
// missing or unusable.
struct SlotState::SlotData {
  SlotOptions options;
  // Present when painting shuffle is on and slot_data has a mapping (empty when it is unusable).
  std::optional<std::map<std::string, std::string>> painting_mapping;
  bool sunwarp_permutation_present = false;
  std::optional<std::array<int, 12>> sunwarp_permutation;  // absent when missing or unusable
};

SlotState::SlotData SlotState::ParseSlotData(const json& slot_data) {
  using enum OptionKind;
  using enum OptionPresence;
  auto number = [&](const char* key, int fallback) {
    return OptionValue(slot_data, key, kNumber, kExpected).value_or(fallback);
  };
  auto integer = [&](const char* key, int fallback) {
    return OptionValue(slot_data, key, kNumberOrBool, kExpected).value_or(fallback);
  };
  auto flag = [&](const char* key, OptionPresence presence) {
    return OptionValue(slot_data, key, kNumberOrBool, presence).value_or(0) == 1;
  };

  const SlotOptions defaults;
  SlotData read;
  read.options.door_shuffle =
      static_cast<DoorShuffle>(number("shuffle_doors", defaults.door_shuffle));
  read.options.color_shuffle = flag("shuffle_colors", kExpected);
  read.options.painting_shuffle = flag("shuffle_paintings", kExpected);
  read.options.mastery_requirement = integer("mastery_achievements", defaults.mastery_requirement);
  read.options.level_2_requirement = integer("level_2_requirement", defaults.level_2_requirement);
  read.options.location_checks =
      static_cast<LocationChecks>(number("location_checks", defaults.location_checks));
  read.options.victory_condition =
      static_cast<VictoryCondition>(number("victory_condition", defaults.victory_condition));
  read.options.early_color_hallways = flag("early_color_hallways", kOptional);
  read.options.pilgrimage_enabled = flag("enable_pilgrimage", kOptional);
  read.options.pilgrimage_allows_roof_access = flag("pilgrimage_allows_roof_access", kOptional);
  read.options.pilgrimage_allows_paintings = flag("pilgrimage_allows_paintings", kOptional);
  read.options.sunwarp_access =
      static_cast<SunwarpAccess>(number("sunwarp_access", defaults.sunwarp_access));
  read.options.sunwarp_shuffle = flag("shuffle_sunwarps", kExpected);
  // Newer slot data. The presence of "group_doors" alone says that "shuffle_doors" has its newer
  // meaning, so an unusable value still counts as present (and false).
  if (slot_data.contains("group_doors")) read.options.group_doors = flag("group_doors", kOptional);
  if (slot_data.contains("shuffle_postgame")) {
    read.options.shuffle_postgame = flag("shuffle_postgame", kOptional);
  }
  read.options.speed_boost_mode = flag("speed_boost_mode", kOptional);
  read.options.door_options =
      NormaliseDoorOptions(read.options.door_shuffle, read.options.group_doors);

  if (auto it = slot_data.find("painting_entrance_to_exit");
      read.options.painting_shuffle && it != slot_data.end()) {
    read.painting_mapping.emplace();
    if (!it->is_object()) {
      WriteLog("Slot data \"painting_entrance_to_exit\" is not a JSON object; no painting mapping");
    } else {
      for (const auto& [entrance, exit] : it->items()) {
        if (exit.is_string()) {
          read.painting_mapping->emplace(entrance, exit.get<std::string>());
        } else {
          WriteLog("Slot data \"painting_entrance_to_exit\" maps \"" + entrance +
                   "\" to a value that is not a string (" + Excerpt(exit) + "); entry skipped");
        }
      }
    }
  }

  // The permutation's indices are kept as they come: an entrance the world lacks never matches a
  // room's sunwarp, and the reachability computation skips an exit the world lacks.
  if (auto it = slot_data.find("sunwarp_permutation");
      read.options.sunwarp_shuffle && it != slot_data.end()) {
    read.sunwarp_permutation_present = true;
    read.sunwarp_permutation = ReadSunwarpPermutation(*it);
    if (!read.sunwarp_permutation) {
      WriteLog("Slot data \"sunwarp_permutation\" is not a list of twelve ints (" + Excerpt(*it) +
               "); no sunwarp mapping");
    }
  }
  return read;
}

void SlotState::StoreSlotDataLocked(const SlotData& read) {
  options = read.options;
  if (read.painting_mapping) painting_mapping = *read.painting_mapping;
  if (read.sunwarp_permutation_present && !read.sunwarp_permutation) sunwarp_mapping.clear();
  if (read.sunwarp_permutation) {
    const std::array<int, 12>& indices = *read.sunwarp_permutation;
    for (int j = 0; j < 6; ++j) sunwarp_mapping[indices[j]] = {j + 1, indices[j + 6]};
  }
}

DoorOptions NormaliseDoorOptions(int shuffle_doors, std::optional<bool> group_doors) {
  if (shuffle_doors == 0) return {DoorMode::None, false};
  if (!group_doors) return {DoorMode::Doors, shuffle_doors == 1};
  return {shuffle_doors == 1 ? DoorMode::Panels : DoorMode::Doors, *group_doors};
}

SlotState::SlotState() = default;

SlotState& GetSlotState() {
  // Never destroyed: the detached poll thread may still update it while the process exits.
  static SlotState* const state = new SlotState();
  return *state;
}

void SlotState::ClearInventory() {
  std::lock_guard lock(mutex);
  inventory.clear();
}

void SlotState::CountReceivedItems(const std::vector<int64_t>& item_ids) {
  {
    std::lock_guard lock(mutex);
    for (int64_t item : item_ids) ++inventory[item];
  }
  // A slot with a long item list, reconnecting often, would otherwise fill the log with it.
  if (item_ids.size() > kItemsLoggedOneByOne) {
    WriteLog("Items: " + std::to_string(item_ids.size()) + " received (first " +
             std::to_string(item_ids.front()) + ", last " + std::to_string(item_ids.back()) + ")");
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(item_ids.size());
  for (int64_t item : item_ids) lines.push_back("Item: " + std::to_string(item));
  WriteLogLines(lines);
}

void SlotState::RecordCheckedLocations(const std::vector<int64_t>& location_ids) {
  {
    std::lock_guard lock(mutex);
    checked_locations.insert(location_ids.begin(), location_ids.end());
  }
  std::vector<std::string> lines;
  lines.reserve(location_ids.size());
  for (int64_t id : location_ids) lines.push_back("Location: " + std::to_string(id));
  WriteLogLines(lines);
}

void SlotState::ResetSlotState() {
  // The names of a room's games can be megabytes; they are freed after the lock is released.
  std::map<std::string, std::shared_ptr<const GameNames>> old_names;
  std::lock_guard lock(mutex);
  old_names.swap(game_names);
  game_names_bytes.clear();
  refused_game_names.clear();
  inventory.clear();
  checked_locations.clear();
  data_storage.clear();
  victory_data_storage_key.clear();
  options = SlotOptions{};
  slot_options_read = false;
  painting_mapping.clear();
  sunwarp_mapping.clear();
  slot_locations.clear();
  slot_locations_known = false;
  game = SlotGame{};
  received_items.clear();
  ++received_items_generation;
  player_names.clear();
  hint_team = -1;
  hint_slot = -1;
  hints_key.clear();
  hints.clear();
  hints_at_locations.clear();
  player_games.clear();
}

void SlotState::ReadSlotOptions(const json& slot_data) {
  if (!slot_data.is_object()) {
    WriteLog("Slot data is not a JSON object (" + Excerpt(slot_data) +
             "); using the default options");
    std::lock_guard lock(mutex);
    options = SlotOptions{};
    slot_options_read = true;
    return;
  }

  // Everything is worked out from the JSON first and stored under the lock in one go, so that the
  // logging stays outside the lock and a reader never sees half of the options.
  const SlotData read = ParseSlotData(slot_data);

  std::lock_guard lock(mutex);
  StoreSlotDataLocked(read);
  slot_options_read = true;
}

void SlotState::BuildTrackedKeys() {
  std::vector<std::string> keys;
  for (int panel_id : WorldAchievementPanels()) {
    keys.push_back("Achievement|" + WorldPanel(panel_id).achievement_name);
  }
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      keys.push_back("Hunt|" + std::to_string(location.location_id));
    }
  }
  std::lock_guard lock(mutex);
  tracked_keys = std::move(keys);
}

void SlotState::SetDataStoragePrefix(int slot) {
  std::lock_guard lock(mutex);
  data_storage_prefix = "Lingo_" + std::to_string(slot) + "_";
}

std::vector<std::string> SlotState::SetVictoryKeyAndMakeKeyList(int team, int slot) {
  std::lock_guard lock(mutex);
  victory_data_storage_key =
      "_read_client_status_" + std::to_string(team) + "_" + std::to_string(slot);
  std::vector<std::string> keys;
  keys.reserve(tracked_keys.size() + 1);
  for (const std::string& suffix : tracked_keys) keys.push_back(data_storage_prefix + suffix);
  keys.push_back(victory_data_storage_key);
  return keys;
}

void SlotState::StoreDataStorageValue(const std::string& key, const json& value) {
  if (value.is_boolean()) {
    bool flag = value.get<bool>();
    {
      std::lock_guard lock(mutex);
      data_storage[key] = flag;
    }
    WriteLog("Data storage " + key + " retrieved as " + (flag ? "true" : "false"));
  } else if (value.is_number()) {
    auto number = NumberToInt(value);
    if (!number) {
      WriteLog("Data storage " + key + " retrieved as " + Excerpt(value) +
               ", out of range; ignored");
      return;
    }
    {
      std::lock_guard lock(mutex);
      data_storage[key] = *number;
    }
    WriteLog("Data storage " + key + " retrieved as " + std::to_string(*number));
  }
  // Null (a key never set), strings, arrays and objects keep whatever was stored before.
}

void SlotState::StoreRetrievedValues(const std::map<std::string, json>& values) {
  for (const auto& [key, value] : values) StoreDataStorageValue(key, value);
}

std::vector<std::string> SlotState::GetTrackedKeys() const {
  std::lock_guard lock(mutex);
  return tracked_keys;
}

std::string SlotState::GetDataStoragePrefix() const {
  std::lock_guard lock(mutex);
  return data_storage_prefix;
}

int SlotState::GetReceivedItemCount() const {
  std::lock_guard lock(mutex);
  int count = 0;
  for (const auto& [item, copies] : inventory) count += copies;
  return count;
}

std::optional<SlotState::DataStorageValue> SlotState::StoredValueLocked(
    const std::string& key) const {
  auto it = data_storage.find(key);
  if (it == data_storage.end()) return std::nullopt;
  return it->second;
}

bool HasItem(int item_id, int quantity) {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  auto it = state.inventory.find(item_id);
  return it != state.inventory.end() && it->second >= quantity;
}

std::vector<std::pair<int64_t, int>> GetInventory() {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  return {state.inventory.begin(), state.inventory.end()};
}

bool IsLocationChecked(int location_id) {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  return state.checked_locations.contains(location_id);
}

bool IsLocationIncluded(int classification) {
  switch (GetSlotState().ReadOption(&SlotState::SlotOptions::location_checks)) {
    case kLocationChecksNormal:
      return (classification & LocationClassification::Standard) != 0;
    case kLocationChecksReduced:
      return (classification & LocationClassification::Reduced) != 0;
    case kLocationChecksInsanity:
      return (classification & LocationClassification::AllPanels) != 0;
  }
  return false;  // a location_checks value the tracker does not know includes nothing
}

DoorShuffle GetDoorShuffle() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::door_shuffle);
}
DoorOptions GetDoorOptions() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::door_options);
}
bool IsColorShuffle() { return GetSlotState().ReadOption(&SlotState::SlotOptions::color_shuffle); }
bool IsPaintingShuffle() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::painting_shuffle);
}
int GetMasteryRequirement() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::mastery_requirement);
}
int GetLevel2Requirement() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::level_2_requirement);
}
VictoryCondition GetVictoryCondition() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::victory_condition);
}
bool IsEarlyColorHallways() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::early_color_hallways);
}
bool IsPilgrimageEnabled() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::pilgrimage_enabled);
}
bool PilgrimageAllowsRoofAccess() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::pilgrimage_allows_roof_access);
}
bool PilgrimageAllowsPaintings() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::pilgrimage_allows_paintings);
}
SunwarpAccess GetSunwarpAccess() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::sunwarp_access);
}
bool IsSunwarpShuffle() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::sunwarp_shuffle);
}

bool IsPostgameShuffled() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::shuffle_postgame);
}
bool IsSpeedBoostMode() {
  return GetSlotState().ReadOption(&SlotState::SlotOptions::speed_boost_mode);
}

std::map<std::string, std::string> GetPaintingMapping() {
  return GetSlotState().Read(&SlotState::painting_mapping);
}

std::map<int, SunwarpMapping> GetSunwarpMapping() {
  return GetSlotState().Read(&SlotState::sunwarp_mapping);
}

namespace {

// Only a bool answers an achievement or hunt question; the game's client never stores anything
// else under these keys, and the server's client status is an int.
template <typename T>
bool StoredEquals(const std::optional<std::variant<bool, int>>& value, T expected) {
  return value && std::holds_alternative<T>(*value) && std::get<T>(*value) == expected;
}

}  // namespace

bool HasAchievement(const std::string& achievement_name) {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  return StoredEquals(
      state.StoredValueLocked(state.data_storage_prefix + "Achievement|" + achievement_name), true);
}

bool IsHuntPanelSolved(int location_id) {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  return StoredEquals(
      state.StoredValueLocked(state.data_storage_prefix + "Hunt|" + std::to_string(location_id)),
      true);
}

bool HasReachedGoal() {
  SlotState& state = GetSlotState();
  std::lock_guard lock(state.mutex);
  return StoredEquals(state.StoredValueLocked(state.victory_data_storage_key),
                      SlotState::kGoalClientStatus);
}

std::string GetWorldMismatchMessage() {
  if (GetDoorOptions().mode == DoorMode::Panels && GetWorldData().panel_doors.empty()) {
    return "This game uses panel shuffle, which the world data in assets/ does not describe: "
           "update assets/LL1.yaml and assets/ids.yaml.";
  }
  return {};
}
