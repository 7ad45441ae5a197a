#pragma once

// A hint as the server keeps it in data storage, and a game's data package as the server sends
// it, for the tests that store or serve hints and the names they are shown with.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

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

inline nlohmann::json PackageJson(nlohmann::json items, nlohmann::json locations,
                                  const std::string& checksum) {
  return {{"item_name_to_id", std::move(items)},
          {"location_name_to_id", std::move(locations)},
          {"checksum", checksum}};
}
