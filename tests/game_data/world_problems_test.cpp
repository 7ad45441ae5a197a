// Worlds whose files contradict themselves: folds that run in a cycle or a chain, one server id
// given to two locations or items, names used but never defined. Each loads, with every problem
// logged once, and the locations end up where the files can mean them to.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

struct ProblemCase {
  const char* name;
  WorldFiles files;
  std::vector<std::string> log;  // every line, in order
  // Area name to the server names of its locations, for the areas that the case is about.
  std::map<std::string, std::vector<std::string>> areas;
};

// Rooms A to E, each defined with one panel P, entered from the menu.
const char* const kFiveRooms = R"(
A: {entrances: {Menu: true}, panels: {P: {}}}
B: {entrances: {Menu: true}, panels: {P: {}}}
C: {entrances: {Menu: true}, panels: {P: {}}}
D: {entrances: {Menu: true}, panels: {P: {}}}
E: {entrances: {Menu: true}, panels: {P: {}}}
)";

const std::string kFiveRoomIds =
    std::string(kAllColorIds) + "panels: {A: {P: 1}, B: {P: 2}, C: {P: 3}, D: {P: 4}, E: {P: 5}}";

const ProblemCase kCases[] = {
    {.name = "FoldCycle",
     .files = {.world = kFiveRooms, .ids = kFiveRoomIds, .areas = R"(
C: {fold_into: A}
A: {fold_into: B}
B: {fold_into: A}
D: {fold_into: D}
E: {map: [1, 2]}
)"},
     // The areas of a cycle keep their own locations; a fold into one of them still holds.
     .log = {"Map areas fold into each other in a cycle, which is ignored: A -> B -> A",
             "Map areas fold into each other in a cycle, which is ignored: D -> D"},
     .areas = {{"A", {"A - P", "C - P"}}, {"B", {"B - P"}}, {"D", {"D - P"}}}},
    {.name = "FoldChain",
     .files = {.world = kFiveRooms, .ids = kFiveRoomIds, .areas = R"(
A: {fold_into: B}
B: {fold_into: C}
C: {fold_into: E}
D: {map: [3, 4]}
E: {map: [1, 2]}
)"},
     .log = {},
     .areas = {{"E", {"A - P", "B - P", "C - P", "E - P"}}, {"D", {"D - P"}}}},
    {.name = "SharedIds",
     .files = {.world = R"(
A:
  entrances: {Menu: true}
  panels: {ONE: {}, TWO: {}, THREE: {}}
  doors:
    Gate: {panels: [ONE]}
    Left: {panels: [ONE, TWO], group: Pair}
    Right: {panels: [TWO, THREE], group: Pair}
  progression:
    Progressive Way: [Left, Right]
)",
               // Gate is checked by solving ONE and shares its location and id rightly.
               .ids = std::string(kAllColorIds) + R"(
panels: {A: {ONE: 10, TWO: 11, THREE: 11}}
doors:
  A:
    Gate: {item: 20, location: 10}
    Left: {item: 21, location: 12}
    Right: {item: 21, location: 12}
door_groups: {Pair: 1}
progression: {Progressive Way: 22}
)",
               .areas = "A: {map: [1, 2]}"},
     .log = {"AP item ID 1 is given to both Black and Pair",
             "AP item ID 21 is given to both A - Left and A - Right",
             "AP location ID 11 is given to both A - TWO and A - THREE",
             "AP location ID 12 is given to both A - ONE, TWO and A - TWO, THREE"},
     .areas = {{"A", {"A - ONE", "A - TWO", "A - THREE", "A - ONE, TWO", "A - TWO, THREE"}}}},
    {.name = "UndefinedNames",
     .files = {.world = R"(
A:
  entrances:
    Menu: true
    Nowhere: true
    B: {door: Hatch}
  panels:
    P: {required_room: Attic, required_door: {room: B, door: Lock}, required_panel: {panel: Q}}
  doors:
    Gate: {panels: [P, {room: B, panel: R}], location_name: A - Gate}
  paintings:
    - {id: owl, required_door: {door: Frame}}
  progression:
    Progressive Way: {doors: [Gate, Stair], panel_doors: [Cover]}
B:
  entrances: {A: true}
)",
               .ids = std::string(kAllColorIds) + R"(
panels: {A: {P: 10}}
doors: {A: {Gate: {item: 20, location: 21}}}
progression: {Progressive Way: 22}
)",
               .areas = "A: {map: [1, 2]}\nB: {map: [3, 4]}"},
     // By kind, each in the order of its first mention; the menu is no room of the world.
     .log = {"Room Nowhere is referred to but not defined",
             "Room Attic is referred to but not defined",
             "Door A - Hatch is referred to but not defined",
             "Door B - Lock is referred to but not defined",
             "Door A - Frame is referred to but not defined",
             "Door A - Stair is referred to but not defined",
             "Panel A - Q is referred to but not defined",
             "Panel B - R is referred to but not defined",
             "Panel door A - Cover is referred to but not defined"},
     .areas = {{"A", {"A - P", "A - Q", "A - Gate"}}, {"B", {"B - R"}}}},
};

TEST(WorldProblemsTest, EachIsLoggedOnceAndTheWorldStillLoads) {
  for (const ProblemCase& test : kCases) {
    SCOPED_TRACE(test.name);
    LogCapture log;
    const WorldData world = LoadWorld(test.files);
    EXPECT_EQ(log.Lines(), test.log);
    for (const auto& [area_name, expected] : test.areas) {
      ASSERT_TRUE(world.area_ids_by_name.contains(area_name)) << area_name;
      std::vector<std::string> names;
      for (const AreaLocation& location :
           world.areas.at(static_cast<size_t>(world.area_ids_by_name.at(area_name))).locations) {
        names.push_back(location.server_location_name);
      }
      EXPECT_EQ(names, expected) << area_name;
    }
  }
}

}  // namespace
