// The slot state: its updates, the slot_data reader, and the snapshots it hands out.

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
  unsigned parts = kScalars;
  if (read.painting_mapping) {
    painting_mapping = *read.painting_mapping;
    parts |= kPaintings;
  }
  if (read.sunwarp_permutation_present && !read.sunwarp_permutation) {
    sunwarp_mapping.clear();
    parts |= kSunwarps;
  }
  if (read.sunwarp_permutation) {
    const std::array<int, 12>& indices = *read.sunwarp_permutation;
    for (int j = 0; j < 6; ++j) sunwarp_mapping[indices[j]] = {j + 1, indices[j + 6]};
    parts |= kSunwarps;
  }
  ChangedLocked(parts);
}

const std::vector<std::string>& SlotDataKeysRead() {
  static const std::vector<std::string> keys = {
      "shuffle_doors",
      "shuffle_colors",
      "shuffle_paintings",
      "mastery_achievements",
      "level_2_requirement",
      "location_checks",
      "victory_condition",
      "early_color_hallways",
      "enable_pilgrimage",
      "pilgrimage_allows_roof_access",
      "pilgrimage_allows_paintings",
      "sunwarp_access",
      "shuffle_sunwarps",
      "group_doors",
      "shuffle_postgame",
      "speed_boost_mode",
      "painting_entrance_to_exit",
      "sunwarp_permutation",
  };
  return keys;
}

DoorOptions NormaliseDoorOptions(int shuffle_doors, std::optional<bool> group_doors) {
  if (shuffle_doors == 0) return {DoorMode::None, false};
  if (!group_doors) return {DoorMode::Doors, shuffle_doors == 1};
  return {shuffle_doors == 1 ? DoorMode::Panels : DoorMode::Doors, *group_doors};
}

SlotState::SlotState() = default;

SlotState& GetSlotState() {
  // Never destroyed: the detached network thread may still update it while the process exits.
  static SlotState* const state = new SlotState();
  return *state;
}

void SlotState::ChangedLocked(unsigned parts) {
  changed_parts |= parts;
  version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void SlotState::Notify() {
  std::lock_guard lock(listeners_mutex);
  for (const auto& [id, listener] : listeners) listener();
}

int SlotState::AddChangeListener(ChangeListener listener) {
  std::lock_guard lock(listeners_mutex);
  const int id = next_listener++;
  listeners.emplace(id, std::move(listener));
  return id;
}

void SlotState::RemoveChangeListener(int id) {
  std::lock_guard lock(listeners_mutex);
  listeners.erase(id);
}

std::shared_ptr<const SlotSnapshot> SlotState::Snapshot() const {
  std::lock_guard lock(mutex);
  const uint64_t version = version_.load(std::memory_order_relaxed);
  if (snapshot && snapshot->version_ == version) return snapshot;

  auto next =
      snapshot ? std::make_shared<SlotSnapshot>(*snapshot) : std::make_shared<SlotSnapshot>();
  const unsigned parts = snapshot ? changed_parts : kAllParts;
  next->version_ = version;
  if (parts & kScalars) {
    next->has_slot_ = slot_options_read;
    next->syncing_ = syncing;
    next->slot_locations_known_ = slot_locations_known;
    next->options_ = options;
    next->game_ = game;
  }
  if (parts & kInventory) {
    auto part = std::make_shared<SlotSnapshot::InventoryPart>();
    part->items.assign(inventory.begin(), inventory.end());
    for (const auto& [item, copies] : inventory) part->copies += copies;
    next->inventory_ = std::move(part);
  }
  if (parts & kChecked) {
    next->checked_ = std::make_shared<const std::vector<int64_t>>(checked_locations.begin(),
                                                                  checked_locations.end());
  }
  if (parts & kSlotLocations) {
    next->slot_locations_ = std::make_shared<const std::vector<int64_t>>(slot_locations);
  }
  if (parts & kPaintings) {
    next->painting_mapping_ =
        std::make_shared<const std::map<std::string, std::string>>(painting_mapping);
  }
  if (parts & kSunwarps) {
    next->sunwarp_mapping_ = std::make_shared<const std::map<int, SunwarpMapping>>(sunwarp_mapping);
  }
  if (parts & kDataStorage) {
    next->data_storage_ = std::make_shared<const SlotSnapshot::DataStoragePart>(
        SlotSnapshot::DataStoragePart{data_storage_prefix, victory_data_storage_key, data_storage});
  }
  if (parts & kReceived) {
    next->received_ = std::make_shared<const SlotSnapshot::ReceivedPart>(
        SlotSnapshot::ReceivedPart{received_items_generation, received_items});
  }
  if (parts & kPlayers) {
    next->player_names_ = std::make_shared<const SlotSnapshot::PlayersPart>(player_names);
  }
  if (parts & kHints) {
    next->hints_ = std::make_shared<const SlotSnapshot::HintsPart>(SlotSnapshot::HintsPart{
        hint_team, hint_slot, hints_key, hints, hints_at_locations, player_games});
  }
  if (parts & kNames)
    next->game_names_ = std::make_shared<const SlotSnapshot::NamesPart>(game_names);
  changed_parts = 0;
  snapshot = std::move(next);
  return snapshot;
}

void SlotState::ClearInventory() {
  {
    std::lock_guard lock(mutex);
    inventory.clear();
    ChangedLocked(kInventory);
  }
  Notify();
}

void SlotState::CountReceivedItems(const std::vector<int64_t>& item_ids) {
  CountReceivedItems(item_ids, [] {});
}

void SlotState::CountReceivedItems(const std::vector<int64_t>& item_ids,
                                   const std::function<void()>& also_locked) {
  {
    std::lock_guard lock(mutex);
    for (int64_t item : item_ids) ++inventory[item];
    also_locked();
    ChangedLocked(kInventory);
  }
  // A slot with a long item list, reconnecting often, would otherwise fill the log with it.
  if (item_ids.size() > kItemsLoggedOneByOne) {
    WriteLog("Items: " + std::to_string(item_ids.size()) + " received (first " +
             std::to_string(item_ids.front()) + ", last " + std::to_string(item_ids.back()) + ")");
  } else {
    std::vector<std::string> lines;
    lines.reserve(item_ids.size());
    for (int64_t item : item_ids) lines.push_back("Item: " + std::to_string(item));
    WriteLogLines(lines);
  }
  Notify();
}

void SlotState::RecordCheckedLocations(const std::vector<int64_t>& location_ids) {
  {
    std::lock_guard lock(mutex);
    checked_locations.insert(location_ids.begin(), location_ids.end());
    ChangedLocked(kChecked);
  }
  std::vector<std::string> lines;
  lines.reserve(location_ids.size());
  for (int64_t id : location_ids) lines.push_back("Location: " + std::to_string(id));
  WriteLogLines(lines);
  Notify();
}

void SlotState::ResetSlotState() {
  // The names of a room's games can be megabytes; they are freed after the lock is released.
  std::map<std::string, std::shared_ptr<const GameNames>> old_names;
  {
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
    syncing = false;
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
    ChangedLocked(kAllParts);
  }
  Notify();
}

void SlotState::ReadSlotOptions(const json& slot_data) {
  if (!slot_data.is_object()) {
    WriteLog("Slot data is not a JSON object (" + Excerpt(slot_data) +
             "); using the default options");
    {
      std::lock_guard lock(mutex);
      options = SlotOptions{};
      slot_options_read = true;
      ChangedLocked(kScalars);
    }
    Notify();
    return;
  }

  // Everything is worked out from the JSON first and stored under the lock in one go, so that the
  // logging stays outside the lock and a reader never sees half of the options.
  const SlotData read = ParseSlotData(slot_data);
  {
    std::lock_guard lock(mutex);
    StoreSlotDataLocked(read);
    slot_options_read = true;
  }
  Notify();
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
  {
    std::lock_guard lock(mutex);
    data_storage_prefix = "Lingo_" + std::to_string(slot) + "_";
    syncing = true;
    ChangedLocked(kDataStorage | kScalars);
  }
  Notify();
}

std::vector<std::string> SlotState::SetVictoryKeyAndMakeKeyList(int team, int slot) {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(mutex);
    victory_data_storage_key =
        "_read_client_status_" + std::to_string(team) + "_" + std::to_string(slot);
    keys.reserve(tracked_keys.size() + 1);
    for (const std::string& suffix : tracked_keys) keys.push_back(data_storage_prefix + suffix);
    keys.push_back(victory_data_storage_key);
    ChangedLocked(kDataStorage);
  }
  Notify();
  return keys;
}

namespace {

// What one data-storage value keeps: a bool, or a number as an int; nothing for anything else, or
// (with the reason) for a number out of int's range.
std::optional<DataStorageValue> StorableValue(const json& value, bool* out_of_range) {
  *out_of_range = false;
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_number()) return std::nullopt;
  auto number = NumberToInt(value);
  if (!number) *out_of_range = true;
  if (!number) return std::nullopt;
  return *number;
}

std::string ValueText(const DataStorageValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  return std::to_string(std::get<int>(value));
}

}  // namespace

void SlotState::StoreDataStorageValue(const std::string& key, const json& value) {
  StoreValues({{key, value}}, false);
}

void SlotState::StoreRetrievedValues(const std::map<std::string, json>& values) {
  StoreValues(values, true);
}

void SlotState::StoreValues(const std::map<std::string, json>& values, bool retrieved) {
  // Worked out before the lock, and stored in one go: a reader sees the whole Retrieved or none.
  std::vector<std::pair<const std::string*, DataStorageValue>> kept;
  std::vector<std::string> lines;
  unsigned parts = 0;
  for (const auto& [key, value] : values) {
    bool out_of_range = false;
    if (std::optional<DataStorageValue> stored = StorableValue(value, &out_of_range)) {
      kept.emplace_back(&key, *stored);
      lines.push_back("Data storage " + key + " retrieved as " + ValueText(*stored));
    } else if (out_of_range) {
      lines.push_back("Data storage " + key + " retrieved as " + Excerpt(value) +
                      ", out of range; ignored");
    }
    // Null (a key never set), strings, arrays and objects keep whatever was stored before.
  }
  {
    std::lock_guard lock(mutex);
    for (const auto& [key, stored] : kept) data_storage[*key] = stored;
    parts = kept.empty() ? 0u : unsigned{kDataStorage};
    if (syncing && retrieved) {
      syncing = false;
      parts |= kScalars;
    }
    if (parts != 0) ChangedLocked(parts);
  }
  WriteLogLines(lines);
  if (parts != 0) Notify();
}

std::vector<std::string> SlotState::GetTrackedKeys() const {
  std::lock_guard lock(mutex);
  return tracked_keys;
}

std::string SlotState::GetDataStoragePrefix() const {
  std::lock_guard lock(mutex);
  return data_storage_prefix;
}

bool HasSlot() { return GetSlotState().Snapshot()->HasSlot(); }

std::string GetWorldMismatchMessage() {
  return GetSlotState().Snapshot()->WorldMismatchMessage(GetWorldData());
}
