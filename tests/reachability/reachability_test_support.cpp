#include "connection/ap_state.h"
#include "game_data/world.h"
#include "reachability/reachability.h"
#include "tests/reachability/reachability_test.h"

void LoadFixtureWorld(const std::string& fixture) {
  SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/reachability/" + fixture);
}

nlohmann::json SlotData(const nlohmann::json& overrides) {
  nlohmann::json slot_data = {
      {"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
      {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
      {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
  if (overrides.is_object()) slot_data.update(overrides);
  return slot_data;
}

void SetSlotState(const nlohmann::json& overrides, const std::vector<int64_t>& items) {
  APState& state = GetAPState();
  state.ResetSlotState();
  state.ReadSlotOptions(SlotData(overrides));
  std::vector<NetworkItem> received;
  for (int64_t item : items) received.push_back(NetworkItem{item});
  state.CountReceivedItems(received);
}

std::set<std::string> ComputeReachableNames() {
  RecalculateReachability();
  std::set<std::string> names;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (IsLocationReachable(location.location_id)) names.insert(location.name);
    }
  }
  return names;
}
