#include "connection/ap_state.h"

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
std::optional<int> ReadOption(const json& slot_data, const char* key, OptionKind kind,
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

APState& GetAPState() {
  static APState state;
  return state;
}

void APState::ClearInventory() {
  std::lock_guard lock(slot_mutex_);
  inventory_.clear();
}

void APState::CountReceivedItems(const std::vector<NetworkItem>& items) {
  {
    std::lock_guard lock(slot_mutex_);
    for (const NetworkItem& item : items) ++inventory_[item.item];
  }
  for (const NetworkItem& item : items) WriteLog("Item: " + std::to_string(item.item));
}

void APState::RecordCheckedLocations(const std::vector<int64_t>& location_ids) {
  {
    std::lock_guard lock(slot_mutex_);
    checked_locations_.insert(location_ids.begin(), location_ids.end());
  }
  for (int64_t id : location_ids) WriteLog("Location: " + std::to_string(id));
}

void APState::ResetOptionsLocked() {
  door_shuffle_ = kDoorShuffleNone;
  color_shuffle_ = false;
  painting_shuffle_ = false;
  mastery_requirement_ = kDefaultMasteryRequirement;
  level_2_requirement_ = kDefaultLevel2Requirement;
  location_checks_ = kLocationChecksNormal;
  victory_condition_ = kVictoryTheEnd;
  early_color_hallways_ = false;
  pilgrimage_enabled_ = false;
  pilgrimage_allows_roof_access_ = false;
  pilgrimage_allows_paintings_ = false;
  sunwarp_access_ = kSunwarpAccessNormal;
  sunwarp_shuffle_ = false;
}

void APState::ResetSlotState() {
  std::lock_guard lock(slot_mutex_);
  inventory_.clear();
  checked_locations_.clear();
  data_storage_.clear();
  victory_data_storage_key_.clear();
  ResetOptionsLocked();
  painting_mapping_.clear();
  sunwarp_mapping_.clear();
}

void APState::ReadSlotOptions(const json& slot_data) {
  if (!slot_data.is_object()) {
    WriteLog("Slot data is not a JSON object (" + Excerpt(slot_data) +
             "); using the default options");
    std::lock_guard lock(slot_mutex_);
    ResetOptionsLocked();
    return;
  }

  // Everything is worked out from the JSON first and stored under the lock in one go, so that the
  // logging stays outside the lock and a reader never sees half of the options.
  using enum OptionKind;
  using enum OptionPresence;
  auto number = [&](const char* key, int fallback) {
    return ReadOption(slot_data, key, kNumber, kExpected).value_or(fallback);
  };
  auto integer = [&](const char* key, int fallback) {
    return ReadOption(slot_data, key, kNumberOrBool, kExpected).value_or(fallback);
  };
  auto flag = [&](const char* key, OptionPresence presence) {
    return ReadOption(slot_data, key, kNumberOrBool, presence).value_or(0) == 1;
  };

  const auto door_shuffle = static_cast<DoorShuffle>(number("shuffle_doors", kDoorShuffleNone));
  const bool color_shuffle = flag("shuffle_colors", kExpected);
  const bool painting_shuffle = flag("shuffle_paintings", kExpected);
  const int mastery_requirement = integer("mastery_achievements", kDefaultMasteryRequirement);
  const int level_2_requirement = integer("level_2_requirement", kDefaultLevel2Requirement);
  const auto location_checks =
      static_cast<LocationChecks>(number("location_checks", kLocationChecksNormal));
  const auto victory_condition =
      static_cast<VictoryCondition>(number("victory_condition", kVictoryTheEnd));
  const bool early_color_hallways = flag("early_color_hallways", kOptional);
  const bool pilgrimage_enabled = flag("enable_pilgrimage", kOptional);
  const bool pilgrimage_allows_roof_access = flag("pilgrimage_allows_roof_access", kOptional);
  const bool pilgrimage_allows_paintings = flag("pilgrimage_allows_paintings", kOptional);
  const auto sunwarp_access =
      static_cast<SunwarpAccess>(number("sunwarp_access", kSunwarpAccessNormal));
  const bool sunwarp_shuffle = flag("shuffle_sunwarps", kExpected);

  std::optional<std::map<std::string, std::string>> painting_mapping;
  if (auto it = slot_data.find("painting_entrance_to_exit");
      painting_shuffle && it != slot_data.end()) {
    painting_mapping.emplace();
    if (!it->is_object()) {
      WriteLog("Slot data \"painting_entrance_to_exit\" is not a JSON object; no painting mapping");
    } else {
      for (const auto& [entrance, exit] : it->items()) {
        if (exit.is_string()) {
          painting_mapping->emplace(entrance, exit.get<std::string>());
        } else {
          WriteLog("Slot data \"painting_entrance_to_exit\" maps \"" + entrance +
                   "\" to a value that is not a string (" + Excerpt(exit) + "); entry skipped");
        }
      }
    }
  }

  // The permutation's entrances become keys as they come; an index the world lacks simply never
  // matches a room's sunwarp, and an exit index the world lacks is skipped by the reachability
  // computation.
  bool has_permutation = false;
  std::optional<std::array<int, 12>> permutation;
  if (auto it = slot_data.find("sunwarp_permutation"); sunwarp_shuffle && it != slot_data.end()) {
    has_permutation = true;
    permutation = ReadSunwarpPermutation(*it);
    if (!permutation) {
      WriteLog("Slot data \"sunwarp_permutation\" is not a list of twelve ints (" + Excerpt(*it) +
               "); no sunwarp mapping");
    }
  }

  std::lock_guard lock(slot_mutex_);
  door_shuffle_ = door_shuffle;
  color_shuffle_ = color_shuffle;
  painting_shuffle_ = painting_shuffle;
  mastery_requirement_ = mastery_requirement;
  level_2_requirement_ = level_2_requirement;
  location_checks_ = location_checks;
  victory_condition_ = victory_condition;
  early_color_hallways_ = early_color_hallways;
  pilgrimage_enabled_ = pilgrimage_enabled;
  pilgrimage_allows_roof_access_ = pilgrimage_allows_roof_access;
  pilgrimage_allows_paintings_ = pilgrimage_allows_paintings;
  sunwarp_access_ = sunwarp_access;
  sunwarp_shuffle_ = sunwarp_shuffle;
  if (painting_mapping) painting_mapping_ = std::move(*painting_mapping);
  if (has_permutation && !permutation) sunwarp_mapping_.clear();
  if (permutation) {
    // GetSunwarpMapping hands out this map by reference. A reconnection to the same slot sends
    // the same permutation, so entries that already hold their value are left untouched.
    for (int j = 0; j < 6; ++j) {
      SunwarpMapping pair{j + 1, (*permutation)[j + 6]};
      auto [it, inserted] = sunwarp_mapping_.try_emplace((*permutation)[j], pair);
      if (!inserted && (it->second.dots != pair.dots || it->second.exit_index != pair.exit_index)) {
        it->second = pair;
      }
    }
  }
}

void APState::BuildTrackedKeys() {
  std::vector<std::string> keys;
  for (int panel_id : WorldAchievementPanels()) {
    keys.push_back("Achievement|" + WorldPanel(panel_id).achievement_name);
  }
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      keys.push_back("Hunt|" + std::to_string(location.location_id));
    }
  }
  std::lock_guard lock(slot_mutex_);
  tracked_keys_ = std::move(keys);
}

void APState::SetDataStoragePrefix(int slot) {
  std::lock_guard lock(slot_mutex_);
  data_storage_prefix_ = "Lingo_" + std::to_string(slot) + "_";
}

std::vector<std::string> APState::SetVictoryKeyAndMakeKeyList(int team, int slot) {
  std::lock_guard lock(slot_mutex_);
  victory_data_storage_key_ =
      "_read_client_status_" + std::to_string(team) + "_" + std::to_string(slot);
  std::vector<std::string> keys;
  keys.reserve(tracked_keys_.size() + 1);
  for (const std::string& suffix : tracked_keys_) keys.push_back(data_storage_prefix_ + suffix);
  keys.push_back(victory_data_storage_key_);
  return keys;
}

void APState::StoreDataStorageValue(const std::string& key, const json& value) {
  if (value.is_boolean()) {
    bool flag = value.get<bool>();
    {
      std::lock_guard lock(slot_mutex_);
      data_storage_[key] = flag;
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
      std::lock_guard lock(slot_mutex_);
      data_storage_[key] = *number;
    }
    WriteLog("Data storage " + key + " retrieved as " + std::to_string(*number));
  }
  // Null (a key never set), strings, arrays and objects keep whatever was stored before.
}

void APState::StoreRetrievedValues(const std::map<std::string, json>& values) {
  for (const auto& [key, value] : values) StoreDataStorageValue(key, value);
}

std::vector<std::string> APState::GetTrackedKeys() const {
  std::lock_guard lock(slot_mutex_);
  return tracked_keys_;
}

std::string APState::GetDataStoragePrefix() const {
  std::lock_guard lock(slot_mutex_);
  return data_storage_prefix_;
}

std::optional<APState::DataStorageValue> APState::StoredValueLocked(const std::string& key) const {
  auto it = data_storage_.find(key);
  if (it == data_storage_.end()) return std::nullopt;
  return it->second;
}
