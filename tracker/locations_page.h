#pragma once

// The rows of the side page "Locations", worked out from one view of the model without the
// toolkit: the slot's unchecked locations in reach, grouped by area (an area's row, then its
// locations), or, while something is typed in the search field, every listed location of the slot
// whose area, name or server name has every word typed, whether checked, in reach or not. Areas
// come in the map's reading order or by most locations in reach.

#include <string>
#include <string_view>
#include <vector>

struct MapFile;
struct WorldData;
class TrackerView;

enum class AreaOrder { kMap, kMostInReach };

// The names config.yaml keeps the order under; an unknown name is the map's order.
const char* AreaOrderName(AreaOrder order);
AreaOrder AreaOrderNamed(std::string_view name);

struct LocationsPageRow {
  int area_id = -1;
  // In the area's location list; -1 for the area's own row.
  int location_index = -1;
  int location_id = -1;
  // The area's row: how many of its listed locations are unchecked and in reach.
  int in_reach = 0;
  // A location's row: checked, and in reach (every row is while no slot is followed).
  bool checked = false;
  bool reachable = false;

  bool IsArea() const { return location_index < 0; }
  friend bool operator==(const LocationsPageRow&, const LocationsPageRow&) = default;
};

struct LocationsPage {
  // Something was typed: the rows are what it found, of every state.
  bool searching = false;
  // The view follows a slot; without one the page lists nothing unless searching.
  bool has_slot = false;
  // How many of the rows are locations.
  int locations = 0;
  std::vector<LocationsPageRow> rows;
  friend bool operator==(const LocationsPage&, const LocationsPage&) = default;
};

// The areas of the world in the order a player reads the map: its groups of rooms row by row from
// the top, left to right, and within a group its areas the same way; an area the map does not
// have (or every area, without a map) by where areas.yaml puts it, after the map's.
std::vector<int> MapReadingOrder(const WorldData& world, const MapFile* map);

// Builds pages for one world; the names are folded for searching once, here. Read-only after
// construction, so any thread may build pages with it.
class LocationsPageBuilder {
 public:
  // `reading_order`: the area ids in the map's order (MapReadingOrder); areas it leaves out come
  // after it in id order. `world` outlives the builder.
  LocationsPageBuilder(const WorldData& world, const std::vector<int>& reading_order);

  // The page for the view (made on `world`), with `typed` in the search field.
  LocationsPage Build(const TrackerView& view, std::string_view typed, AreaOrder order) const;

 private:
  const WorldData& world_;
  std::vector<int> order_;  // every area id once
  // Each area's locations' area name, name and server name, folded, by area id and index.
  std::vector<std::vector<std::string>> folded_;
};
