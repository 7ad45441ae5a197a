// The questions a snapshot of the slot state answers.

#include "slot_state/slot_snapshot.h"

#include <algorithm>

#include "game_data/world.h"

namespace {

// Answers a reader's questions from immutable parts held by shared pointers, so no method here
// takes a lock. The constructor points each part at a shared empty value, and SlotState::Snapshot
// later copies the previous snapshot and swaps in the parts that changed. The methods therefore
// dereference the parts without null checks. Lookups by item or location id use binary search and
// rely on those lists being sorted. Both hint queries go through ViewOf, which joins the hints
// with the players, their games and the checked locations.
template <typename T>
std::shared_ptr<const T> Empty() {
  // Shared by every snapshot made before the part first changes; never destroyed, since
  // snapshots may outlive the statics of the process.
  static const auto* const empty = new std::shared_ptr<const T>(std::make_shared<const T>());
  return *empty;
}

// Only a bool answers an achievement or hunt question; the game's client never stores anything
// else under these keys, and the server's client status is an int.
template <typename T>
bool StoredEquals(const std::optional<DataStorageValue>& value, T expected) {
  // The type is tested before std::get, which would throw on the other alternative. A stored int 1
  // therefore does not count as true.
  return value && std::holds_alternative<T>(*value) && std::get<T>(*value) == expected;
}

}  // namespace

SlotSnapshot::SlotSnapshot()
    : inventory_(Empty<InventoryPart>()),
      checked_(Empty<std::vector<int64_t>>()),
      slot_locations_(Empty<std::vector<int64_t>>()),
      painting_mapping_(Empty<std::map<std::string, std::string>>()),
      sunwarp_mapping_(Empty<std::map<int, SunwarpMapping>>()),
      data_storage_(Empty<DataStoragePart>()),
      received_(Empty<ReceivedPart>()),
      player_names_(Empty<PlayersPart>()),
      hints_(Empty<HintsPart>()),
      game_names_(Empty<NamesPart>()) {}

bool SlotSnapshot::IsLocationIncluded(int classification) const {
  switch (options_.location_checks) {
    case kLocationChecksNormal:
      return (classification & LocationClassification::Standard) != 0;
    case kLocationChecksReduced:
      return (classification & LocationClassification::Reduced) != 0;
    case kLocationChecksInsanity:
      return (classification & LocationClassification::AllPanels) != 0;
  }
  return false;  // a location_checks value the tracker does not know includes nothing
}

// The search stops at the first id not below the wanted one, so the id must be compared again:
// with entries for 5 and 9, asking for 7 lands on 9 and gives 0.
int SlotSnapshot::ItemCopies(int64_t item_id) const {
  const auto& items = inventory_->items;
  auto it = std::lower_bound(items.begin(), items.end(), item_id,
                             [](const auto& entry, int64_t id) { return entry.first < id; });
  return it != items.end() && it->first == item_id ? it->second : 0;
}

bool SlotSnapshot::HasItem(int64_t item_id, int quantity) const {
  const int copies = ItemCopies(item_id);
  // The first test matters only for a quantity of zero or less, which zero copies would otherwise
  // satisfy.
  return copies > 0 && copies >= quantity;
}

bool SlotSnapshot::IsLocationChecked(int64_t location_id) const {
  return std::binary_search(checked_->begin(), checked_->end(), location_id);
}

bool SlotSnapshot::IsSlotLocation(int64_t location_id, int classification) const {
  // Once the list is known it decides alone, even when empty; the classification is no longer
  // consulted.
  if (slot_locations_known_) {
    return std::binary_search(slot_locations_->begin(), slot_locations_->end(), location_id);
  }
  return IsLocationIncluded(classification);
}

std::optional<DataStorageValue> SlotSnapshot::StoredValue(const std::string& key) const {
  auto it = data_storage_->values.find(key);
  if (it == data_storage_->values.end()) return std::nullopt;
  return it->second;
}

bool SlotSnapshot::HasAchievement(const std::string& achievement_name) const {
  // The key must be spelled as BuildTrackedKeys and the prefix spell it: slot 3 looks under
  // "Lingo_3_Achievement|" plus the name.
  return StoredEquals(StoredValue(data_storage_->prefix + "Achievement|" + achievement_name), true);
}

bool SlotSnapshot::IsHuntPanelSolved(int64_t location_id) const {
  return StoredEquals(StoredValue(data_storage_->prefix + "Hunt|" + std::to_string(location_id)),
                      true);
}

bool SlotSnapshot::HasReachedGoal() const {
  return StoredEquals(StoredValue(data_storage_->victory_key), kGoalClientStatus);
}

// The name is returned as stored, without the escaping that ViewOf applies through ShownName.
std::string SlotSnapshot::PlayerName(int slot) const {
  auto found = player_names_->find(slot);
  return found == player_names_->end() ? std::string() : found->second;
}

HintView SlotSnapshot::ViewOf(const Hint& hint) const {
  HintView view;
  view.hint = hint;
  auto player_name = [&](int slot) {
    auto name = player_names_->find(slot);
    return name != player_names_->end() && !name->second.empty() ? ShownName(name->second)
                                                                 : "player " + std::to_string(slot);
  };
  // The names of a player's game, or null.
  auto names_of = [&](int slot) -> const GameNames* {
    // Two lookups, slot to game and game to names; a miss in either gives null, and name_in then
    // falls back to the number.
    auto played = hints_->player_games.find(slot);
    if (played == hints_->player_games.end()) return nullptr;
    auto names = game_names_->find(played->second);
    return names == game_names_->end() ? nullptr : names->second.get();
  };
  auto name_in = [](const GameNames* names, bool item, int64_t id, const char* kind) {
    if (names != nullptr) {
      const auto& table = item ? names->items : names->locations;
      if (auto it = table.find(id); it != table.end()) return ShownName(it->second);
    }
    return std::string(kind) + " " + std::to_string(id);
  };
  const int our_slot = hints_->slot;
  // Ids mean something only within one game, so the item is looked up in the receiver's game and
  // the location in the finder's.
  view.item = name_in(names_of(hint.receiving_player), true, hint.item, "item");
  view.location = name_in(names_of(hint.finding_player), false, hint.location, "location");
  view.finder = player_name(hint.finding_player);
  view.receiver = player_name(hint.receiving_player);
  view.found_by_us = hint.finding_player == our_slot;
  view.received_by_us = hint.receiving_player == our_slot;
  // The checked list holds our own world's ids only, so it is consulted just for hints we find;
  // another player's location may carry the same number.
  view.done = hint.found || hint.status == kHintStatusFound ||
              (hint.finding_player == our_slot && IsLocationChecked(hint.location));
  return view;
}

std::optional<HintView> SlotSnapshot::HintAt(int64_t location_id) const {
  auto it = hints_->at_locations.find(location_id);
  if (it == hints_->at_locations.end()) return std::nullopt;
  // The stored value is an index into the hints of the same part, so the two must be replaced
  // together.
  return ViewOf(hints_->hints[it->second]);
}

std::vector<HintView> SlotSnapshot::ReceivedHints() const {
  std::vector<HintView> views;
  for (const Hint& hint : hints_->hints) {
    if (hint.receiving_player == hints_->slot) views.push_back(ViewOf(hint));
  }
  return views;
}

std::string SlotSnapshot::WorldMismatchMessage(const WorldData& world) const {
  if (options_.door_options.mode == DoorMode::Panels && world.panel_doors.empty()) {
    return "This game uses panel shuffle, which the world data in assets/ does not describe: "
           "update assets/LL1.yaml and assets/ids.yaml.";
  }
  return {};
}

bool SlotSnapshot::SameReachInputs(const SlotSnapshot& other) const {
  // A part rebuilt with equal contents has a new address, so differing pointers still need a
  // comparison by value.
  auto same = [](const auto& a, const auto& b) { return a == b || *a == *b; };
  return options_ == other.options_ && same(painting_mapping_, other.painting_mapping_) &&
         same(sunwarp_mapping_, other.sunwarp_mapping_) &&
         (inventory_ == other.inventory_ || inventory_->items == other.inventory_->items);
}
