/*
 * Answers, from a slot's snapshot, which locations belong to its tally and which are finished.
 * StatusOf combines the victory, slot and hunt tests, while IsAreaShown only needs one location to
 * pass the slot test, or the hunt exception.
 */
#include "tracker/location_rules.h"

#include <algorithm>
#include <iterator>

#include "game_data/world.h"

bool IsVictoryLocation(const AreaLocation& location, const SlotOptions& options) {
  static const char* const kVictoryLocations[] = {
      "Orange Tower Seventh Floor - THE END",
      "Orange Tower Seventh Floor - THE MASTER",
      "Second Room - LEVEL 2",
      "Pilgrim Antechamber - PILGRIM",
  };
  const int condition = options.victory_condition;
  // The condition indexes the table: 0 to 3 select a name, while -1 or 4 matches no location.
  // Reordering the names changes the goal.
  if (condition < 0 || condition >= static_cast<int>(std::size(kVictoryLocations))) return false;
  return location.server_location_name == kVictoryLocations[condition];
}

bool IsCountedLocation(const AreaLocation& location, const SlotSnapshot& slot) {
  if (IsVictoryLocation(location, slot.options())) {
    return slot.IsLocationIncluded(location.classification);
  }
  return slot.IsSlotLocation(location.location_id, location.classification);
}

bool IsAreaShown(const Area& area, const SlotSnapshot& slot, bool show_hunt_panels) {
  return std::any_of(
             area.locations.begin(), area.locations.end(),
             [&](const AreaLocation& location) { return IsCountedLocation(location, slot); }) ||
         (area.hunt && show_hunt_panels);
}

LocationStatus StatusOf(const AreaLocation& location, const SlotSnapshot& slot,
                        bool show_hunt_panels) {
  LocationStatus status;
  const bool victory = IsVictoryLocation(location, slot.options());
  const bool slot_location = IsCountedLocation(location, slot);
  const bool shown_hunt = location.hunt && show_hunt_panels;
  const bool checked = slot.IsLocationChecked(location.location_id);
  const bool hunt_solved = location.hunt && slot.IsHuntPanelSolved(location.location_id);
  const bool goal = victory && slot.HasReachedGoal();

  status.listed = slot_location || shown_hunt;
  // A goal that the location checks exclude is counted without being listed.
  status.counted = victory || slot_location || shown_hunt;
  status.checked = checked || hunt_solved || goal;
  // The first kind that fits decides. A hunt panel that is also a slot location needs its location
  // check: solving it alone sets the tick but leaves done false.
  if (victory) {
    status.done = goal;
  } else if (slot_location) {
    status.done = checked;
  } else if (shown_hunt) {
    status.done = hunt_solved;
  }
  return status;
}
