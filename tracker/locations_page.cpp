/*
 * Puts the world's areas in the order they read on the map and builds the rows of a searchable
 * list from it. MapReadingOrder produces area ids, the LocationsPageBuilder constructor completes
 * them and folds the searchable text once, and Build filters a TrackerView with both for each
 * query. Folded text is found by area id and location index, so the view must number areas and
 * locations as the world does.
 */
#include "tracker/locations_page.h"

#include <algorithm>
#include <utility>

#include "game_data/world.h"
#include "map_file/map_file.h"
#include "tracker/location_search.h"
#include "tracker/tracker_view.h"

namespace {

// The size of a marker in the map's units, where areas.yaml has no other.
constexpr int kMarkerSide = 74;

struct Placed {
  MapRect box;
  int index = 0;  // what the caller orders
};

// Row by row from the top, left to right within a row: a box belongs to the row of the box that
// began it while its top is within half that box's height of the beginner's top.
void SortReadingOrder(std::vector<Placed>& boxes) {
  // Sorting by top first makes each row a contiguous run that one pass can cut off. Both sorts are
  // stable, so boxes with the same top and left keep their incoming order.
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const Placed& a, const Placed& b) { return a.box.top < b.box.top; });
  for (size_t start = 0; start < boxes.size();) {
    const MapRect& first = boxes[start].box;
    // A first box with top 100 and height 74 reaches to 137: a top of 137 joins the row, 138
    // begins the next. Measuring from the first box keeps a slowly descending line from chaining
    // into one row. The value is taken before the sort below, which may put another box where the
    // reference points.
    const int reach = first.top + std::max(first.Height(), 1) / 2;
    size_t end = start + 1;
    while (end < boxes.size() && boxes[end].box.top <= reach) ++end;
    std::stable_sort(boxes.begin() + static_cast<std::ptrdiff_t>(start),
                     boxes.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Placed& a, const Placed& b) { return a.box.left < b.box.left; });
    start = end;
  }
}

MapRect AroundCentre(int x, int y, int side) {
  // Adding the full side after halving keeps odd sizes: side 5 around 10 gives 8 to 13, not 8 to
  // 12.
  return {x - side / 2, y - side / 2, x - side / 2 + side, y - side / 2 + side};
}

}  // namespace

const char* AreaOrderName(AreaOrder order) {
  return order == AreaOrder::kMostInReach ? "most_in_reach" : "map";
}

// Any unknown name, including an empty one, gives the map order.
AreaOrder AreaOrderNamed(std::string_view name) {
  return name == "most_in_reach" ? AreaOrder::kMostInReach : AreaOrder::kMap;
}

// The map may be null; then every area goes through off_map, ordered by its own coordinates.
std::vector<int> MapReadingOrder(const WorldData& world, const MapFile* map) {
  // What the map has: each group with its areas, and the areas in no group, each on its own.
  std::vector<std::vector<Placed>> in_group(map != nullptr ? map->groups.size() : 0);
  std::vector<Placed> loose;  // areas in no group; index: the area id
  std::vector<Placed> off_map;
  std::vector<bool> on_map(world.areas.size(), false);
  if (map != nullptr) {
    for (const MapNodeRecord& node : map->nodes) {
      if (node.waypoint) continue;
      // Nodes whose name the world lacks are skipped, and when two nodes name the same area the
      // first one wins, so no area is placed twice.
      auto area = world.area_ids_by_name.find(node.name);
      if (area == world.area_ids_by_name.end() || area->second < 0 ||
          static_cast<size_t>(area->second) >= on_map.size() || on_map[area->second]) {
        continue;
      }
      on_map[area->second] = true;
      const Placed placed{AroundCentre(node.centre.x, node.centre.y, std::max(node.side, 1)),
                          area->second};
      // A node with a group number out of range is treated as loose rather than lost.
      if (node.group >= 0 && static_cast<size_t>(node.group) < in_group.size()) {
        in_group[node.group].push_back(placed);
      } else {
        loose.push_back(placed);
      }
    }
  }
  for (const Area& area : world.areas) {
    if (area.id >= 0 && static_cast<size_t>(area.id) < on_map.size() && !on_map[area.id]) {
      off_map.push_back({AroundCentre(area.map_x, area.map_y, kMarkerSide), area.id});
    }
  }

  // The map's groups and loose areas read together; index: a group's, or -1 - the area's place
  // among the loose ones.
  std::vector<Placed> top_level;
  for (size_t group = 0; group < in_group.size(); ++group) {
    if (!in_group[group].empty()) {
      top_level.push_back({map->groups[group].box, static_cast<int>(group)});
    }
  }
  for (size_t i = 0; i < loose.size(); ++i) {
    // The shift by one keeps loose area 0 apart from group 0: loose 0 becomes -1 and loose 2
    // becomes -3, which is turned back below as -1 - (-3) = 2.
    top_level.push_back({loose[i].box, -1 - static_cast<int>(i)});
  }
  SortReadingOrder(top_level);
  std::vector<int> order;
  order.reserve(world.areas.size());
  for (const Placed& item : top_level) {
    if (item.index < 0) {
      order.push_back(loose[static_cast<size_t>(-1 - item.index)].index);
      continue;
    }
    std::vector<Placed>& areas = in_group[static_cast<size_t>(item.index)];
    // Sorting inside the group keeps its areas together in the result, even where a loose area
    // lies between them on the map.
    SortReadingOrder(areas);
    for (const Placed& area : areas) order.push_back(area.index);
  }
  SortReadingOrder(off_map);
  for (const Placed& area : off_map) order.push_back(area.index);
  return order;
}

LocationsPageBuilder::LocationsPageBuilder(const WorldData& world,
                                           const std::vector<int>& reading_order)
    : world_(world), folded_(world.areas.size()) {
  // Repeated and out-of-range ids are dropped here and the absent ones appended below, so order_
  // holds each index of world.areas exactly once. Build relies on this when it indexes folded_
  // without a check.
  std::vector<bool> placed(world.areas.size(), false);
  for (int area : reading_order) {
    if (area >= 0 && static_cast<size_t>(area) < placed.size() && !placed[area]) {
      placed[area] = true;
      order_.push_back(area);
    }
  }
  for (size_t area = 0; area < placed.size(); ++area) {
    if (!placed[area]) order_.push_back(static_cast<int>(area));
  }
  for (const Area& area : world.areas) {
    if (area.id < 0 || static_cast<size_t>(area.id) >= folded_.size()) continue;
    for (const AreaLocation& location : area.locations) {
      // Pushed in the order of area.locations, so the position is the location index. The newlines
      // fold to spaces, which no search word contains, so a word cannot match across two names.
      // With the area's name in each text, searching for it finds all of the area's locations.
      folded_[area.id].push_back(
          FoldForSearch(area.name + "\n" + location.name + "\n" + location.server_location_name));
    }
  }
}

LocationsPage LocationsPageBuilder::Build(const TrackerView& view, std::string_view typed,
                                          AreaOrder order) const {
  const std::vector<std::string> words = SearchWords(typed);
  LocationsPage page;
  page.searching = !words.empty();
  page.has_slot = view.has_slot;
  if (!page.searching && !page.has_slot) return page;

  struct Group {
    int area_id;
    int in_reach;
    std::vector<LocationsPageRow> rows;
  };
  std::vector<Group> groups;
  for (const int area_id : order_) {
    if (static_cast<size_t>(area_id) >= view.areas.size()) continue;
    const AreaView& area = view.areas[area_id];
    if (!area.shown) continue;
    Group group{area_id, 0, {}};
    const std::vector<std::string>& folded = folded_[area_id];
    for (const LocationRow& listed : area.rows) {
      // Without a slot this is false for every row, so a search then shows headings with a count
      // of 0.
      const bool in_reach = page.has_slot && !listed.checked && listed.reachable;
      // Counted before the filter: during a search the heading still gives all the area's
      // reachable, unchecked locations, not just the matches.
      group.in_reach += in_reach ? 1 : 0;
      // A search also lists checked and unreachable locations; without one, only those in reach
      // are listed.
      const bool wanted =
          page.searching
              ? static_cast<size_t>(listed.location_index) < folded.size() &&
                    MatchesAllWords(folded[static_cast<size_t>(listed.location_index)], words)
              : in_reach;
      if (!wanted) continue;
      LocationsPageRow row;
      row.area_id = area_id;
      row.location_index = listed.location_index;
      row.location_id = listed.location_id;
      row.checked = listed.checked;
      row.reachable = listed.reachable;
      group.rows.push_back(row);
    }
    if (!group.rows.empty()) groups.push_back(std::move(group));
  }
  if (order == AreaOrder::kMostInReach) {
    // Stable, so ties keep the reading order: areas with 3, 5 and 3 in reach come out as the
    // second, first and third.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.in_reach > b.in_reach; });
  }
  size_t total = 0;
  // The extra one is the area's heading row, which page.locations leaves out.
  for (const Group& group : groups) total += group.rows.size() + 1;
  page.rows.reserve(total);
  for (Group& group : groups) {
    LocationsPageRow heading;
    heading.area_id = group.area_id;
    heading.in_reach = group.in_reach;
    page.rows.push_back(heading);
    page.locations += static_cast<int>(group.rows.size());
    for (LocationsPageRow& row : group.rows) page.rows.push_back(row);
  }
  return page;
}
