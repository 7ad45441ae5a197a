#pragma once

// The rules of counting and checking: which of an area's locations the tracker lists and counts
// for the slot, and whether each is checked. Written once, here; every view takes them from the
// model (tracker_view.h).

#include "slot_state/slot_snapshot.h"

struct AreaLocation;
struct Area;

// Whether the location is the slot's goal: its server name is the one the slot's victory
// condition selects. False for a victory condition the tracker does not know.
bool IsVictoryLocation(const AreaLocation& location, const SlotOptions& options);

// Whether the location is one of the slot's (SlotSnapshot::IsSlotLocation): the ones the server
// named at the last Connected, or before any, the ones the location checks include. The goal is
// judged by the location checks alone, since the server never names it.
bool IsCountedLocation(const AreaLocation& location, const SlotSnapshot& slot);

// Whether an area has a marker: one of its locations is the slot's, or it is a hunt area while
// hunt panels are shown.
bool IsAreaShown(const Area& area, const SlotSnapshot& slot, bool show_hunt_panels);

// What the tracker makes of one location for the slot.
struct LocationStatus {
  // A row of its area's list: one of the slot's locations, or a hunt panel while those are shown.
  bool listed = false;
  // It counts toward its area's marker and the slot's counts: the goal (whatever the location
  // checks say), one of the slot's locations, or a hunt panel while those are shown.
  bool counted = false;
  // The tick of its row: checked as a location, its hunt panel solved, or the goal reached.
  bool checked = false;
  // What the counts take as done: the goal once it is reached (a check of the location alone is
  // not the goal), one of the slot's locations once checked, a hunt panel that is not one of them
  // once solved.
  bool done = false;
};
LocationStatus StatusOf(const AreaLocation& location, const SlotSnapshot& slot,
                        bool show_hunt_panels);
