#pragma once

// The game of the session tests: the sample world's slot "Tester" on the reduced location set
// with shuffled colours, red given by the server, and a friend's slot beside it.

#include <cstdint>
#include <set>

#include "game_data/world.h"
#include "tests/support/ap_server/ap_test_server.h"

inline constexpr int64_t kBlack = 444400001;  // WELCOME and the door behind it need it
inline constexpr int64_t kRed = 444400002;

inline ap_test::ServerOptions SampleGame() {
  std::set<int64_t> reduced;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (location.classification & LocationClassification::Reduced) {
        reduced.insert(location.location_id);
      }
    }
  }
  ap_test::ServerOptions options;
  options.slots = {ap_test::ServerSlot{}, ap_test::ServerSlot{}};
  options.slots[0].name = "Tester";
  options.slots[0].slot_data = {{"shuffle_colors", true}, {"location_checks", 1}};
  options.slots[0].missing_locations.assign(reduced.begin(), reduced.end());
  options.slots[0].items = {ap_test::ServerItem{kRed, -1, 0, 0}};
  options.slots[1].name = "Friend";
  options.slots[1].slot = 2;
  return options;
}
