#include "slot_state/hint_points.h"

#include <algorithm>

namespace {

std::string Points(int64_t count) {
  return std::to_string(count) + (count == 1 || count == -1 ? " point" : " points");
}

// "Each location checked earns 1 point." when the server said so.
std::string Earnings(const HintPoints& points) {
  if (!points.points_per_check) return "";
  return " Each location checked earns " + Points(*points.points_per_check) + ".";
}

}  // namespace

std::string HintCommand(const HintRequest& request) {
  return (request.kind == HintRequest::Kind::kItem ? "!hint " : "!hint_location ") + request.name;
}

std::optional<int64_t> HintCost(const HintPoints& points) {
  if (!points.cost_percent) return std::nullopt;
  if (*points.cost_percent == 0) return 0;
  // The same steps in double as the server's, so that the cut falls where it does there:
  // 29 percent of 100 locations is 28.999... and costs 28.
  const double cost =
      static_cast<double>(*points.cost_percent) * 0.01 * static_cast<double>(points.slot_locations);
  // A cost beyond int64 is none a slot can pay; the clamp keeps the conversion defined.
  if (!(cost < 9.0e18)) return INT64_MAX;
  return std::max<int64_t>(1, static_cast<int64_t>(cost));
}

std::optional<std::string> HintRefusal(const HintPoints& points) {
  const std::optional<int64_t> cost = HintCost(points);
  if (!cost || !points.points) {
    return "The server has not said yet what a hint costs or how many hint points the slot has.";
  }
  if (*points.points >= *cost) return std::nullopt;
  return "Not enough hint points: a hint costs " + Points(*cost) + ", and the slot has " +
         std::to_string(*points.points) + "." + Earnings(points);
}

std::string HintConfirmation(const HintRequest& request, const HintPoints& points) {
  const int64_t cost = HintCost(points).value_or(0);
  const std::string what = request.kind == HintRequest::Kind::kItem
                               ? "where " + request.name + " is"
                               : "what " + request.name + " holds";
  std::string text = "Ask the server " + what + "?\n\n";
  if (cost == 0) {
    text += "Hints are free in this room.";
  } else {
    text += "A hint costs " + Points(cost) + " (" + std::to_string(*points.cost_percent) +
            "% of the slot's " + std::to_string(points.slot_locations) +
            " locations); the slot has " + std::to_string(points.points.value_or(0)) + "." +
            Earnings(points);
  }
  return text + "\n\nThe tracker sends the server \"" + HintCommand(request) +
         "\" as a chat message.";
}
