/*
 * Turns a slot snapshot and its reachability result into one view that readers share.
 * TrackerViewBuilder::Build walks the areas once, filling rows, area states and map progress
 * together, then adds the slot-wide counts, hints and achievements. The builder carries memory
 * from call to call (locations seen in reach, the version of each area's last gain, a running
 * total), so views have to be built one at a time with rising versions. Explain and NextItems go
 * through Trials, which makes the item trials on first use and shares them between views of one
 * computation.
 */
#include "tracker/tracker_view.h"

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "game_data/world.h"

// Held through a shared_ptr, so copies of a view share one flag and one result, and a const view
// can still fill it in.
struct TrackerView::TrialsSlot {
  std::once_flag made;
  std::shared_ptr<ItemTrials> trials;
};

namespace {

// The achievements of the world, sorted by name, each with the locations of its panels.
std::vector<AchievementView> AchievementsOf(const WorldData& world, const SlotSnapshot& slot) {
  std::map<std::string, std::vector<int>> locations;
  std::vector<std::string> names;
  for (int panel_id : world.achievement_panels) {
    if (panel_id < 0 || static_cast<size_t>(panel_id) >= world.panels.size()) continue;
    const Panel& panel = world.panels[panel_id];
    // Pushed once per panel: two panels with the same achievement name give two entries, and each
    // counts as done when either panel's location is checked.
    names.push_back(panel.achievement_name);
    locations[panel.achievement_name].push_back(panel.location_id);
  }
  std::sort(names.begin(), names.end());
  std::vector<AchievementView> achievements;
  achievements.reserve(names.size());
  for (std::string& name : names) {
    // Looked up before the name is moved out below; the map has its own copy of the key, so a
    // duplicate name later still finds its locations.
    const std::vector<int>& ids = locations[name];
    const bool done =
        slot.HasAchievement(name) || std::any_of(ids.begin(), ids.end(), [&](int location_id) {
          return location_id >= 0 && slot.IsLocationChecked(location_id);
        });
    achievements.push_back({std::move(name), done});
  }
  return achievements;
}

SlotCounts CountSlotLocations(const WorldData& world, const SlotSnapshot& slot,
                              const ReachabilityResult& reach) {
  std::vector<int64_t> included;
  // Without a list from the server, the slot's locations are worked out from the world by
  // classification.
  if (!slot.HasSlotLocationList()) {
    for (const Area& area : world.areas) {
      for (const AreaLocation& location : area.locations) {
        if (slot.IsLocationIncluded(location.classification)) {
          included.push_back(location.location_id);
        }
      }
    }
    // A location can stand in more than one area: ids 7, 3, 7 become 3, 7 and count as two.
    std::sort(included.begin(), included.end());
    included.erase(std::unique(included.begin(), included.end()), included.end());
  }
  const std::vector<int64_t>& locations =
      slot.HasSlotLocationList() ? slot.SlotLocations() : included;
  SlotCounts counts;
  counts.locations = static_cast<int>(locations.size());
  for (int64_t id : locations) {
    // The world's ids are ints; one beyond is none of its locations.
    if (id < INT_MIN || id > INT_MAX) continue;
    if (slot.IsLocationChecked(id)) {
      ++counts.checked;
    } else if (reach.IsLocationReachable(static_cast<int>(id))) {
      ++counts.in_reach;
    }
  }
  return counts;
}

}  // namespace

std::shared_ptr<const TrackerView> TrackerView::Empty(const WorldData& world) {
  TrackerViewBuilder builder(world);
  return std::make_shared<const TrackerView>(builder.Build(
      std::make_shared<const SlotSnapshot>(), std::make_shared<const ReachabilityResult>(), {}, 0));
}

int TrackerView::NewInReachSince(const TrackerView* shown) const {
  // The totals are unsigned, so the smaller is subtracted: 12 shown and 15 now gives 3, while 15
  // shown and 12 now gives 0 instead of wrapping round.
  if (shown == nullptr) return progress.new_in_reach;
  return static_cast<int>(new_in_reach_total -
                          std::min(shown->new_in_reach_total, new_in_reach_total));
}

std::shared_ptr<ItemTrials> TrackerView::Trials() const {
  if (!has_slot || !reach || !reach->inputs() || !trials_slot) return nullptr;
  // Callers arriving during the first computation wait for it. If it throws, the flag stays unset
  // and the next caller tries again.
  std::call_once(trials_slot->made,
                 [&] { trials_slot->trials = std::make_shared<ItemTrials>(reach->inputs()); });
  return trials_slot->trials;
}

std::optional<LocationExplanation> TrackerView::Explain(int location_id) const {
  std::shared_ptr<ItemTrials> trials = Trials();
  if (!trials) return std::nullopt;
  return trials->Explain(location_id);
}

std::vector<NextItem> TrackerView::NextItems() const {
  std::shared_ptr<ItemTrials> trials = Trials();
  if (!trials) return {};
  // The locations a player would still go for: the slot's own, not checked yet. When two areas
  // list an id, the later one's location decides, as it does for the computation's result.
  std::unordered_map<int, const AreaLocation*> locations;
  for (const Area& area : world->areas) {
    for (const AreaLocation& location : area.locations) {
      locations[location.location_id] = &location;
    }
  }
  return trials->NextItems([&](int location_id) {
    // An id that no area lists is refused, which also guards the dereference below.
    auto location = locations.find(location_id);
    return location != locations.end() && !slot->IsLocationChecked(location_id) &&
           IsCountedLocation(*location->second, *slot);
  });
}

TrackerViewBuilder::TrackerViewBuilder(const WorldData& world)
    : world_(world), gained_in_(world.areas.size()) {}

// Each call updates the builder's memory, so a view that is built and dropped takes its news with
// it: those locations will not be new in the next one. Both slot and reach must be non-null.
TrackerView TrackerViewBuilder::Build(std::shared_ptr<const SlotSnapshot> slot,
                                      std::shared_ptr<const ReachabilityResult> reach,
                                      const TrackerSettings& settings, uint64_t version,
                                      Clock::time_point now) {
  const bool show_hunt_panels = settings.show_hunt_panels;
  TrackerView view;
  view.version = version;
  view.world = &world_;
  view.settings = settings;
  view.has_slot = slot->HasSlot();
  // Views of the same computation share its trials.
  if (reach != last_reach_ || !last_trials_slot_) {
    // Results are compared by pointer, not content. Keeping last_reach_ alive means a new result
    // cannot turn up at the old address and be taken for it.
    last_trials_slot_ = std::make_shared<TrackerView::TrialsSlot>();
    last_reach_ = reach;
  }
  view.trials_slot = last_trials_slot_;

  // Another game (or none) starts what has been seen afresh.
  const SlotGame& game = slot->Game();
  std::string game_key;
  // Seed "ABC" with slot 2 gives "ABC\n2"; an empty seed name leaves the key empty. Losing the
  // game thus clears the seen set too, and coming back to it starts a new settling time.
  if (!game.seed_name.empty()) game_key = game.seed_name + "\n" + std::to_string(game.slot);
  if (game_key != seen_game_) {
    seen_game_ = game_key;
    // gained_in_ and new_in_reach_total_ are kept, since readers compare them with views from
    // before the switch.
    seen_in_reach_.clear();
    baseline_ready_ = false;
    game_known_since_ = now;
  }
  // What a connection brings in its first exchange is the slot as it was: taken in silently,
  // until the item list has arrived or kSettleTime has passed. So is what only shows because the
  // hunt panels were switched on.
  bool silent = game_key.empty() || show_hunt_panels != counted_hunt_panels_;
  // Updated after the comparison above, so only the first view after a switch, on or off, is
  // silent for this reason.
  counted_hunt_panels_ = show_hunt_panels;
  // For a game known at 0 s, a view at 0.5 s without items is silent, and one at 0.8 s with items
  // is silent as well but sets the baseline, so the next can report news. A slot that receives no
  // items settles by time, at 2 s.
  if (!baseline_ready_ && !game_key.empty()) {
    if (now - game_known_since_ >= kSettleTime) {
      baseline_ready_ = true;
    } else {
      silent = true;
      baseline_ready_ = !slot->ReceivedItems().empty();
    }
  }

  // Without a slot the options are only defaults, and what they would put in reach is no one's.
  const bool no_slot = !view.has_slot;
  view.progress.known = !no_slot;
  // Locations already counted in this view. One listed in two shown areas adds to both areas'
  // counts but once to the map's progress.
  std::unordered_set<int64_t> counted;
  counted.reserve(seen_in_reach_.size() + 1024);
  view.areas.resize(world_.areas.size());
  if (gained_in_.size() != world_.areas.size()) gained_in_.assign(world_.areas.size(), 0);
  for (const Area& area : world_.areas) {
    // Area ids serve as indexes here and in gained_in_, so they must lie between 0 and the number
    // of areas less one.
    AreaView& shown_area = view.areas[area.id];
    shown_area.area_id = area.id;
    shown_area.shown = IsAreaShown(area, *slot, show_hunt_panels);
    // kDone stands unless an unchecked counted location is found below; hidden areas keep it.
    shown_area.state = no_slot ? AreaState::kNoSlot : AreaState::kDone;

    bool has_reachable = false;
    bool has_unreachable = false;
    bool gained = false;
    for (size_t i = 0; i < area.locations.size(); ++i) {
      const AreaLocation& location = area.locations[i];
      const LocationStatus status = StatusOf(location, *slot, show_hunt_panels);
      if (status.listed) {
        LocationRow row;
        row.location_index = static_cast<int>(i);
        row.location_id = location.location_id;
        row.checked = status.checked;
        row.reachable = no_slot || reach->IsLocationReachable(location.location_id);
        row.hint = slot->HintAt(location.location_id);
        shown_area.rows_checked += row.checked ? 1 : 0;
        shown_area.rows.push_back(std::move(row));
      }
      // Rows are filled in above even for a hidden area or without a slot; the counts from here on
      // are not.
      if (!shown_area.shown || no_slot || !status.counted) continue;
      const bool first_count = counted.insert(location.location_id).second;
      if (first_count) {
        ++view.progress.total;
        if (status.done) ++view.progress.checked;
      }
      if (status.done) continue;
      // Once one open hint is found, the area's other locations need no lookup.
      if (!shown_area.hinted) {
        std::optional<HintView> hint = slot->HintAt(location.location_id);
        shown_area.hinted = hint && !hint->done;
      }
      if (!reach->IsLocationReachable(location.location_id)) {
        has_unreachable = true;
        ++shown_area.out_of_reach;
        continue;
      }
      has_reachable = true;
      ++shown_area.in_reach;
      if (first_count) ++view.progress.in_reach;
      // The insertion must come before the test of silent: a location taken in silently is then
      // remembered and not announced by the next view. One that drops out of reach and returns is
      // not new again.
      if (seen_in_reach_.insert(location.location_id).second && !silent) {
        gained = true;
        ++view.progress.new_in_reach;
      }
    }
    if (!shown_area.shown || no_slot) continue;
    if (has_reachable && has_unreachable) {
      shown_area.state = AreaState::kSomeInReach;
    } else if (has_reachable) {
      shown_area.state = AreaState::kAllInReach;
    } else if (has_unreachable) {
      shown_area.state = AreaState::kNoneInReach;
    }
    // An area that gained in view 5 still carries 5 in views 6 and 7, so a reader that last showed
    // view 4 notices it and one that showed view 5 does not.
    if (gained) gained_in_[area.id] = version;
    shown_area.newly_in_reach = gained;
    shown_area.gained_in = gained_in_[area.id];
  }
  new_in_reach_total_ += static_cast<uint64_t>(view.progress.new_in_reach);
  view.new_in_reach_total = new_in_reach_total_;

  if (!no_slot) view.slot_counts = CountSlotLocations(world_, *slot, *reach);
  view.received_hints = slot->ReceivedHints();
  std::stable_partition(view.received_hints.begin(), view.received_hints.end(),
                        [](const HintView& hint) { return !hint.done; });
  view.goal_reached = slot->HasReachedGoal();
  view.achievements = AchievementsOf(world_, *slot);
  view.achievements_done = static_cast<int>(
      std::count_if(view.achievements.begin(), view.achievements.end(),
                    [](const AchievementView& achievement) { return achievement.done; }));
  // Moved last, because everything above still reads through both pointers.
  view.slot = std::move(slot);
  view.reach = std::move(reach);
  return view;
}

const char* AreaStateName(AreaState state) {
  // Without a default case a compiler can warn about a state that has no name; the return after
  // the switch covers values outside the enum.
  switch (state) {
    case AreaState::kDone:
      return "done";
    case AreaState::kAllInReach:
      return "all in reach";
    case AreaState::kSomeInReach:
      return "some in reach";
    case AreaState::kNoneInReach:
      return "none in reach";
    case AreaState::kNoSlot:
      return "no slot";
  }
  return "unknown";
}
