#pragma once

// TrackerView: what the tracker shows, worked out once for one snapshot of the slot state and
// the reachability result computed from it: each area's state and counts, its rows, the slot's
// counts, what came newly in reach, the achievements, the hints and what the explanations need.
// Immutable once made; the map, the popups, the side pages and the tools read only a view (and
// the snapshot it was made from), from any thread, without locks.
//
// The rules of counting and checking live here (location_rules.h) and nowhere else.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "slot_state/slot_snapshot.h"
#include "tracker/location_rules.h"

struct WorldData;

// What is left of an area's counted locations.
enum class AreaState {
  kDone,         // none unchecked (also an area that is not shown)
  kAllInReach,   // every unchecked one is in reach
  kSomeInReach,  // some are, some are not
  kNoneInReach,  // none is
  kNoSlot,       // no slot is followed: nothing is known of the area
};

// "done", "all in reach", "some in reach", "none in reach", "no slot".
const char* AreaStateName(AreaState state);

// One row of an area's list: a location listed for the slot (LocationStatus::listed).
struct LocationRow {
  int location_index = 0;  // in the area's location list
  int location_id = 0;
  bool checked = false;
  // In reach; every row is while no slot is followed, since nothing is known then.
  bool reachable = false;
  // A hint names what the location holds.
  std::optional<HintView> hint;
  friend bool operator==(const LocationRow&, const LocationRow&) = default;
};

struct AreaView {
  int area_id = -1;
  // The marker is shown and reacts to the pointer: the area has one of the slot's locations, or a
  // hunt panel while those are shown.
  bool shown = false;
  AreaState state = AreaState::kNoSlot;
  // Its counted locations (each of the area's once, the goal and the shown hunt panels
  // included): how many are unchecked and in reach, and unchecked and out of it.
  int in_reach = 0;
  int out_of_reach = 0;
  // A hint names one of its counted locations still to check: the marker wears a dot.
  bool hinted = false;
  // Locations of the area came in reach with this view, and the version of the last view with
  // which that happened (0: none yet). A reader that skipped views compares that version with the
  // last view it showed (TrackerView::GainedSince).
  bool newly_in_reach = false;
  uint64_t gained_in = 0;
  // The rows of its list, in the area's order, and how many of them are checked.
  std::vector<LocationRow> rows;
  int rows_checked = 0;
};

// The slot's locations as the map counts them: each location once, the goal and the shown hunt
// panels included, in the areas that are shown.
struct MapProgress {
  // The counts are a slot's; while no slot is followed there are none and all stay 0.
  bool known = false;
  int checked = 0;
  int total = 0;
  int in_reach = 0;      // unchecked and in reach
  int new_in_reach = 0;  // came in reach with this view
  friend bool operator==(const MapProgress&, const MapProgress&) = default;
};

// The slot's own locations (SlotSnapshot::IsSlotLocation) over the whole world, as the console
// follower counts them: how many there are, how many are checked, and how many of the others are
// in reach. A location the server names that the world does not know counts only in `locations`.
struct SlotCounts {
  int locations = 0;
  int checked = 0;
  int in_reach = 0;
};

struct AchievementView {
  std::string name;
  // Stored as done in the data storage, or a location of its panel is checked.
  bool done = false;
  friend bool operator==(const AchievementView&, const AchievementView&) = default;
};

// What a view is made for besides the slot state: the settings that change what counts.
struct TrackerSettings {
  bool show_hunt_panels = false;
  friend bool operator==(const TrackerSettings&, const TrackerSettings&) = default;
};

class TrackerView {
 public:
  // The view of a process that has heard nothing: no slot, every area unknown.
  static std::shared_ptr<const TrackerView> Empty(const WorldData& world);

  // Counts the views a model has published, from 1; 0 for the empty one.
  uint64_t version = 0;
  const WorldData* world = nullptr;
  std::shared_ptr<const SlotSnapshot> slot;
  std::shared_ptr<const ReachabilityResult> reach;
  TrackerSettings settings;

  // A slot is followed (SlotSnapshot::HasSlot); without one nothing below is a slot's.
  bool has_slot = false;
  // One per area of the world, by area id.
  std::vector<AreaView> areas;
  MapProgress progress;
  // Every location that came in reach since the model started, added up: the difference between
  // two views is what came in reach between them.
  uint64_t new_in_reach_total = 0;
  SlotCounts slot_counts;
  bool goal_reached = false;
  // Sorted by name (duplicates kept); and how many are done.
  std::vector<AchievementView> achievements;
  int achievements_done = 0;
  // The hints for our slot, those still to find first, each group in the server's order.
  std::vector<HintView> received_hints;

  // Whether the area gained locations in reach after the view `version` was made.
  bool GainedSince(const AreaView& area, uint64_t shown_version) const {
    return area.gained_in > shown_version;
  }
  // How many locations came in reach since `shown` (null: with this view alone).
  int NewInReachSince(const TrackerView* shown) const;

  // The one-item trials of this view's computation: worked out by the first caller (they take
  // milliseconds, so never on the user-interface thread) and kept with the view and the views
  // after it that share its computation. Null without a slot.
  std::shared_ptr<ItemTrials> Trials() const;
  // What would put a location in reach; nothing without a slot.
  std::optional<LocationExplanation> Explain(int location_id) const;
  // The items that would put the most of the slot's unchecked locations in reach on their own,
  // best first; empty without a slot.
  std::vector<NextItem> NextItems() const;

  // The trials kept for a computation; shared by the views made from it.
  struct TrialsSlot;
  std::shared_ptr<TrialsSlot> trials_slot;
};

// Makes the views of one model in turn: it remembers what has been seen in reach in the current
// game, so that each view can tell what came in reach since the one before.
class TrackerViewBuilder {
 public:
  using Clock = std::chrono::steady_clock;
  // Locations that come in reach while a connection brings the slot's state (within this time of
  // its game becoming known, until its item list has arrived) are what the slot had, not new ones.
  static constexpr std::chrono::seconds kSettleTime{2};

  explicit TrackerViewBuilder(const WorldData& world);

  // The next view: of `slot`, with `reach` computed from it (or from a snapshot with the same
  // reachability inputs; an empty result without a slot), numbered `version`.
  TrackerView Build(std::shared_ptr<const SlotSnapshot> slot,
                    std::shared_ptr<const ReachabilityResult> reach,
                    const TrackerSettings& settings, uint64_t version,
                    Clock::time_point now = Clock::now());

 private:
  const WorldData& world_;
  // Every location seen in reach in this game (seed and slot) so far.
  std::unordered_set<int64_t> seen_in_reach_;
  std::string seen_game_;
  Clock::time_point game_known_since_;
  bool baseline_ready_ = false;
  bool counted_hunt_panels_ = false;
  uint64_t new_in_reach_total_ = 0;
  std::vector<uint64_t> gained_in_;  // by area id
  // The computation of the last view, and its trials.
  std::shared_ptr<const ReachabilityResult> last_reach_;
  std::shared_ptr<TrackerView::TrialsSlot> last_trials_slot_;
};
