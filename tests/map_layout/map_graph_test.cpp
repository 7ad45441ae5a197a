// The graph a map is drawn from, made from the fixture world: which rooms and areas become
// nodes, the groups by name and the rooms reached only from a left-out room, one passage per pair
// of nodes drawn by the first kind that joins them, and the areas folded into a room's.

#include "tools/vantrel-map/map_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/map_layout/map_checks.h"

namespace {

class FixtureGraph : public testing::Test {
 protected:
  static void SetUpTestSuite() { graph_ = BuildMapGraph(FixtureWorld()); }

  static int Node(const std::string& name) {
    for (size_t i = 0; i < graph_.nodes.size(); ++i) {
      if (graph_.nodes[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  static std::vector<std::string> Names(const std::vector<int>& nodes) {
    std::vector<std::string> names;
    for (int node : nodes) names.push_back(graph_.nodes[node].name);
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline MapGraph graph_;
};

}  // namespace

TEST_F(FixtureGraph, EveryAreaWithLocationsIsANodeAndRoomsWithoutAreWaypointsWherePassagesRun) {
  std::set<std::string> areas;
  for (const MapNode& node : graph_.nodes) {
    if (!node.waypoint) areas.insert(node.name);
  }
  for (const Area& area : FixtureWorld().areas) {
    if (area.locations.empty() || area.name == "Knight Gate") continue;
    EXPECT_TRUE(areas.count(area.name)) << area.name;
  }
  EXPECT_EQ(areas.size(), 33u);

  std::vector<int> waypoints;
  for (size_t i = 0; i < graph_.nodes.size(); ++i) {
    if (graph_.nodes[i].waypoint) waypoints.push_back(static_cast<int>(i));
  }
  // Not Menu (only left), Orange Tower (only entered from Menu), Dead End (one neighbour) nor the
  // Roof (joined to eighteen rooms).
  EXPECT_EQ(Names(waypoints), std::vector<std::string>{"Orange Tower Second Floor"});
}

TEST_F(FixtureGraph, AnAreaNamedAfterADoorsLocationFoldsIntoItsOneRoomOrLiesAmongItsRooms) {
  ASSERT_EQ(graph_.folds.size(), 1u);
  EXPECT_EQ(graph_.folds[0].area, "Knight Gate");
  EXPECT_EQ(graph_.folds[0].into, "Hub Room");
  const int gate = Node("Symmetry Gate");
  ASSERT_GE(gate, 0);
  EXPECT_EQ(Names(graph_.nodes[gate].belongs_with),
            (std::vector<std::string>{"Orange Tower Third Floor", "The Colorful (Red)"}));
}

TEST_F(FixtureGraph, RoomsThatBelongTogetherByNameMakeGroups) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const MapGroup& group : graph_.groups) groups[group.name] = Names(group.nodes);
  std::vector<std::string> ledges;
  for (int i = 1; i <= 16; ++i)
    ledges.push_back((i < 10 ? "Ledge 0" : "Ledge ") + std::to_string(i));
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Orange Tower",
       {"Orange Tower First Floor", "Orange Tower Second Floor", "Orange Tower Third Floor"}},
      {"The Agreeable", {"Outside The Agreeable", "The Agreeable"}},
      {"The Colorful", {"The Colorful", "The Colorful (Blue)", "The Colorful (Red)"}},
      // Ledge 17 is reached on foot from Far Room too.
      {"Reached from Roof", ledges},
  };
  EXPECT_EQ(groups, expected);
  for (size_t g = 0; g < graph_.groups.size(); ++g) {
    for (int node : graph_.groups[g].nodes)
      EXPECT_EQ(graph_.nodes[node].group, static_cast<int>(g));
  }
  // The Roof's group lies by the room that leads up to it.
  EXPECT_EQ(Names(graph_.groups.back().near), std::vector<std::string>{"Orange Tower Third Floor"});
}

TEST_F(FixtureGraph, OnePassagePerPairOfNodesOfTheFirstKindThatJoinsThem) {
  std::map<std::pair<std::string, std::string>, PassageKind> passages;
  for (const MapPassage& passage : graph_.passages) {
    ASSERT_LT(passage.from, passage.to);
    auto names = std::minmax(graph_.nodes[passage.from].name, graph_.nodes[passage.to].name);
    EXPECT_TRUE(passages.emplace(names, passage.kind).second) << names.first << " " << names.second;
  }
  struct Case {
    const char* a;
    const char* b;
    PassageKind kind;
  };
  const Case cases[] = {
      {"Hub Room", "Starting Room", PassageKind::kWalking},
      {"Hub Room", "The Colorful", PassageKind::kWalking},  // through a door
      {"Art Room", "Hub Room", PassageKind::kPainting},
      {"Hub Room", "Sun Room", PassageKind::kSunwarp},
      {"Far Room", "The Agreeable", PassageKind::kWarp},
      {"Garden", "Hub Room", PassageKind::kWalking},  // by painting or on foot
      {"Orange Tower First Floor", "Orange Tower Second Floor", PassageKind::kWarp},
      {"Orange Tower Second Floor", "Orange Tower Third Floor", PassageKind::kWarp},
  };
  for (const Case& c : cases) {
    auto it = passages.find(std::minmax(std::string(c.a), std::string(c.b)));
    ASSERT_NE(it, passages.end()) << c.a << " - " << c.b;
    EXPECT_EQ(it->second, c.kind) << c.a << " - " << c.b;
  }
  // Nothing runs to the rooms that are no nodes, and the ledges below the Roof have none at all.
  for (const auto& [names, kind] : passages) {
    for (const std::string& name : {names.first, names.second}) {
      EXPECT_TRUE(name != "Roof" && name != "Dead End" && name != "Menu") << name;
      if (name.starts_with("Ledge ")) {
        EXPECT_EQ(name, "Ledge 17");
      }
    }
  }
}

TEST(NameStem, DropsALastPartInParenthesesAndALeadingOutside) {
  const std::pair<const char*, const char*> cases[] = {
      {"The Colorful (Red)", "The Colorful"},
      {"Outside The Agreeable", "The Agreeable"},
      {"Outside The Initiated (Back)", "The Initiated"},
      {"Hub Room", "Hub Room"},
      {"Hallway Room (1)", "Hallway Room"},
      {"(Odd)", "(Odd)"},
      {"A (b) c", "A (b) c"},
      {"Outside", "Outside"},
      {"", ""},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(NameStem(name), stem) << name;
}
