#pragma once

// Asking the server for a hint: what the tracker may ask for (the location of one of the slot's
// items, or what one of the slot's locations holds), the chat command that asks for it, and what
// it costs in hint points. The server charges each new hint hint_cost percent of the slot's
// locations, and the slot earns location_check_points for each location checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct HintRequest {
  enum class Kind { kItem, kLocation };
  Kind kind = Kind::kItem;
  std::string name;  // the item's or the location's name as the server knows it
  bool operator==(const HintRequest&) const = default;
};

// The chat message that asks for it: "!hint NAME" or "!hint_location NAME".
std::string HintCommand(const HintRequest& request);

// What the server has said of hints for the slot: each value absent until it has.
struct HintPoints {
  std::optional<int64_t> cost_percent;      // RoomInfo's hint_cost
  std::optional<int64_t> points_per_check;  // RoomInfo's location_check_points
  std::optional<int64_t> points;            // the slot's hint_points; may be negative
  size_t slot_locations = 0;                // the slot's locations, checked or not
  bool operator==(const HintPoints&) const = default;
};

// The points one hint costs, worked out as the server does: hint_cost percent of the slot's
// locations in floating point, cut to a whole number, at least 1; 0 when hints are free.
// Nothing while the server has not said the cost.
std::optional<int64_t> HintCost(const HintPoints& points);

// Why no hint can be asked for now, a sentence for the player: the server has not said what a
// hint costs or what the slot has, or the slot has fewer points than a hint costs. Nothing when
// one can be.
std::optional<std::string> HintRefusal(const HintPoints& points);

// The question put to the player before a hint is asked for: the request, its cost, and the
// points the slot has and earns. For a request HintRefusal lets through.
std::string HintConfirmation(const HintRequest& request, const HintPoints& points);
