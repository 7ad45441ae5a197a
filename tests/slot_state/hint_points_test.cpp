// What a hint costs, worked out as the server does, and the words the player is asked with.

#include "slot_state/hint_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

TEST(HintPoints, AHintCostsTheServersShareOfTheSlotsLocations) {
  const struct {
    std::optional<int64_t> percent;
    size_t locations;
    std::optional<int64_t> cost;
  } cases[] = {
      {10, 872, 87},
      // The server's floating point: 29 * 0.01 * 100 is 28.999..., which it cuts to 28.
      {29, 100, 28},
      {1, 5, 1},    // never less than one point
      {0, 872, 0},  // hints are free
      {100, 0, 1},
      {INT64_MAX, 1000, INT64_MAX},
      {std::nullopt, 872, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent.value_or(-1));
    EXPECT_EQ(HintCost({c.percent, 1, 0, c.locations}), c.cost);
  }
}

TEST(HintPoints, ThePlayerIsToldTheCostThePointsAndWhatIsSent) {
  const HintPoints points{10, 1, 120, 872};
  EXPECT_EQ(HintRefusal(points), std::nullopt);
  EXPECT_EQ(HintConfirmation({HintRequest::Kind::kItem, "Progressive Orange Tower"}, points),
            "Ask the server where Progressive Orange Tower is?\n\nA hint costs 87 points (10% of "
            "the slot's 872 locations); the slot has 120. Each location checked earns 1 point.\n\n"
            "The tracker sends the server \"!hint Progressive Orange Tower\" as a chat message.");
  EXPECT_EQ(HintRefusal({10, 1, 86, 872}),
            "Not enough hint points: a hint costs 87 points, and the slot has 86. Each location "
            "checked earns 1 point.");
  EXPECT_EQ(HintConfirmation({HintRequest::Kind::kLocation, "Starting Room - HI"}, {0, 1, 0, 9}),
            "Ask the server what Starting Room - HI holds?\n\nHints are free in this room.\n\n"
            "The tracker sends the server \"!hint_location Starting Room - HI\" as a chat "
            "message.");
}

}  // namespace
