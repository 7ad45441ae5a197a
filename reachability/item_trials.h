#pragma once

// What single items would open: for the slot state of a computation, the same computation again
// with one more copy of one item, for each item that the computation found missing (an item it
// never missed cannot change its result, so those are the only ones that can put anything in
// reach). From these one-item trials come the answer to "why is this location out of reach, and
// what would open it" and the list of the best next items.
//
// They take milliseconds, so they are worked out off the user-interface thread, when first asked
// for, and kept with the computation they belong to (tracker/tracker_view.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reachability/reachability_calculator.h"
#include "reachability/route.h"

// The item as the game names it, with the copy for a progressive item past its first:
// "Progressive Hallway Room (2nd)"; "item ID" for an id the world does not name.
std::string ItemCopyName(const WorldData& world, int item_id, int copy);

// One more copy of one item, and what it would put in reach.
struct ItemTrial {
  int item_id = -1;
  // Which copy the trial adds: 1 for an item not held, 2 for a progressive item's second, ...
  int copy = 1;
  // As the game names the item, with the copy for a progressive item past its first:
  // "Progressive Hallway Room (2nd)".
  std::string name;
  // Server location ids that come into reach, sorted, each once.
  std::vector<int> opened_locations;
};

// Why one location is out of reach, and what would open it.
struct LocationExplanation {
  enum class Verdict {
    kUnknownLocation,  // no area of the world lists the id
    kInReach,
    kAnyOne,   // each of `items` would put it in reach on its own
    kSeveral,  // no single item would; `nearest` fails at the first step that stops it
  };
  Verdict verdict = Verdict::kUnknownLocation;
  std::vector<std::string> items;    // sorted by name
  std::vector<std::string> nearest;  // in the order the computation meets them
  // "Needs any one of: A, B, C", "Needs several items; the nearest: Red, Hub Room - Door",
  // "In reach", "Not a location of this world".
  std::string Text() const;
};

// An item that would put `locations` more of the counted locations in reach on its own.
struct NextItem {
  int item_id = -1;
  int copy = 1;
  std::string name;
  int locations = 0;
  bool operator==(const NextItem&) const = default;
};

class ItemTrials {
 public:
  // Runs the computation for `inputs` once, noting the items it misses, and once more with each of
  // them.
  explicit ItemTrials(std::shared_ptr<const ReachabilityInputs> inputs);
  ItemTrials(const ItemTrials&) = delete;
  ItemTrials& operator=(const ItemTrials&) = delete;

  // Every trial, in the order of the items' ids, also those that open nothing.
  const std::vector<ItemTrial>& trials() const { return trials_; }

  // Any thread; explanations are kept for the life of this object.
  LocationExplanation Explain(int location_id);
  // The items that would put at least one location for which `counts` holds (a server location
  // id in) in reach on their own, the most such locations first, then by name.
  std::vector<NextItem> NextItems(const std::function<bool(int location_id)>& counts) const;

 private:
  std::vector<std::string> Nearest(const AreaLocation& location);
  // The closed passages nearest to a room not reached, on the ways into it from reached rooms.
  void AddRoomBlockers(int room_id, std::vector<Blocker>& blockers);
  std::string Describe(const Blocker& blocker) const;

  const std::shared_ptr<const ReachabilityInputs> inputs_;
  std::vector<ItemTrial> trials_;

  // Guards the members below: the base run's door decisions are filled in as explanations ask.
  std::mutex mutex_;
  ReachabilityCalculator base_;
  // Per room, the exits of other rooms that lead into it; built by the first explanation that
  // needs it.
  std::vector<std::vector<ClosedWay>> exits_into_;
  std::map<int, LocationExplanation> explained_;
};
