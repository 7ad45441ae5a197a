#pragma once

// A hint as the server keeps it in data storage, for the tests that store or serve hints.

#include <cstdint>
#include <nlohmann/json.hpp>

inline nlohmann::json HintJson(int receiving, int finding, int64_t location, int64_t item,
                               bool found = false) {
  return {{"receiving_player", receiving},
          {"finding_player", finding},
          {"location", location},
          {"item", item},
          {"found", found},
          {"entrance", ""},
          {"item_flags", 1},
          {"class", "Hint"}};
}
