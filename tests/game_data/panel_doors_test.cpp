// The newer format of the world file: panel doors, and progressive items written as a mapping of
// a door list and a panel-door list.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Checks the loading of panel doors, and of progression entries that list doors and panel doors.
// Each test loads a world from text and finds records by qualified names such as "Hall - Pair"
// through the world's name maps. Lists of panel ids are turned back into names, so those
// comparisons do not depend on which number a panel was given. The lookups use at(), so an unknown
// name, or an id of -1 cast to a huge index, throws and fails the test.
const PanelDoor& PanelDoorNamed(const WorldData& world, const std::string& qualified_name) {
  return world.panel_doors.at(static_cast<size_t>(world.panel_door_ids_by_name.at(qualified_name)));
}

// Keeps the order of the ids and any repeats, so a comparison checks those as well.
std::vector<std::string> PanelNames(const WorldData& world, const std::vector<int>& ids) {
  std::vector<std::string> names;
  for (int id : ids) {
    const Panel& panel = world.panels.at(static_cast<size_t>(id));
    names.push_back(world.rooms.at(static_cast<size_t>(panel.room)).name + " - " + panel.name);
  }
  return names;
}

using Names = std::vector<std::string>;

// Early is read before Hall and Yard after it, so Hall's panel doors name panels that the file
// defines earlier, in the same room, and later.
TEST(PanelDoorsTest, NamesIdsAndLinksWhateverTheOrderOfTheFile) {
  LogCapture log;
  const WorldData world = LoadWorld({.world = R"(
Early:
  panels:
    EARLY: {}
Hall:
  panels:
    ONE: {}
    TWO: {}
    THREE: {}
  panel_doors:
    Pair:
      panels: [ONE, TWO]
    Solo:
      panel_group: Hall Panels
      panels: [THREE]
    Across:
      panels: [{room: Yard, panel: LATER}, {panel: ONE}, {room: Early, panel: EARLY},
               {room: Yard, panel: ALSO}]
    Named:
      item_name: Hall - The Named One
      panel_group: Lost Group
      panels: [{room: Yard, panel: LATER}]
Yard:
  panels:
    LATER: {check: true}
    ALSO: {}
)",
                                     .ids = std::string(kAllColorIds) + R"(
panels:
  Early: {EARLY: 1}
  Hall: {ONE: 2, TWO: 3, THREE: 4}
  Yard: {LATER: 5, ALSO: 6}
panel_doors:
  Hall: {Pair: 10, Solo: 11, Across: 12}
panel_groups:
  Hall Panels: 20
)"});

  // An id of -1 stands for two cases. Pair and Across have no group, so there is nothing to look
  // up and nothing is logged. Named and Lost Group are looked up, not found, and logged.
  struct Expected {
    const char* name;
    Names panels;
    const char* item_name;
    int item_id;
    const char* group_name;
    int group_item_id;
  };
  // Without an item_name the name is built from the panels, grouped by room in the order the rooms
  // first appear. Across lists LATER, ONE, EARLY, ALSO; ALSO joins LATER under Yard, so the name
  // has another order than the panel list. The ending is (Panel) for one panel and (Panels) for
  // more. Named has its name given, which is taken as it stands.
  const Expected expected[] = {
      {"Hall - Pair", {"Hall - ONE", "Hall - TWO"}, "Hall - ONE, TWO (Panels)", 10, "", -1},
      {"Hall - Solo", {"Hall - THREE"}, "Hall - THREE (Panel)", 11, "Hall Panels", 20},
      {"Hall - Across",
       {"Yard - LATER", "Hall - ONE", "Early - EARLY", "Yard - ALSO"},
       "Yard - LATER, ALSO and Hall - ONE and Early - EARLY (Panels)",
       12,
       "",
       -1},
      {"Hall - Named", {"Yard - LATER"}, "Hall - The Named One", -1, "Lost Group", -1},
  };
  // The loop visits the expected rows only, so an extra panel door would go unseen without this
  // check.
  ASSERT_EQ(world.panel_doors.size(), std::size(expected));
  for (const Expected& row : expected) {
    SCOPED_TRACE(row.name);
    const PanelDoor& panel_door = PanelDoorNamed(world, row.name);
    // A panel door belongs to the room that defines it, even when, like Across, it names panels of
    // other rooms.
    EXPECT_EQ(world.rooms.at(static_cast<size_t>(panel_door.room)).name, "Hall");
    EXPECT_EQ(PanelNames(world, panel_door.panels), row.panels);
    EXPECT_EQ(panel_door.item_name, row.item_name);
    EXPECT_EQ(panel_door.item_id, row.item_id);
    EXPECT_EQ(panel_door.group_name, row.group_name);
    EXPECT_EQ(panel_door.group_item_id, row.group_item_id);
  }

  // Every panel knows the panel doors that cover it; the later definition filled the record
  // that the panel door made.
  auto panel_doors_of = [&](const std::string& panel) {
    std::vector<std::string> names;
    for (int id :
         world.panels.at(static_cast<size_t>(world.panel_ids_by_name.at(panel))).panel_doors) {
      const PanelDoor& panel_door = world.panel_doors.at(static_cast<size_t>(id));
      names.push_back(world.rooms.at(static_cast<size_t>(panel_door.room)).name + " - " +
                      panel_door.name);
    }
    return names;
  };
  // The names come in the order in which the panel doors stand in the file, so Pair comes before
  // Across for ONE.
  EXPECT_EQ(panel_doors_of("Early - EARLY"), Names{"Hall - Across"});
  EXPECT_EQ(panel_doors_of("Hall - ONE"), (Names{"Hall - Pair", "Hall - Across"}));
  EXPECT_EQ(panel_doors_of("Yard - LATER"), (Names{"Hall - Across", "Hall - Named"}));
  EXPECT_EQ(panel_doors_of("Hall - TWO"), Names{"Hall - Pair"});
  const Panel& later =
      world.panels.at(static_cast<size_t>(world.panel_ids_by_name.at("Yard - LATER")));
  EXPECT_TRUE(later.check);
  EXPECT_EQ(later.location_id, 5);

  EXPECT_EQ(LinesBesidesGaps(log), (std::vector<std::string>{
                                       "Missing AP item ID for panel door Hall - Named",
                                       "Missing AP item ID for panel group Lost Group",
                                   }));
}

// The first entry is a bare name, which means the panel door's own room; the second spells the
// room out. Both lead to panel 0. The list of ids drops the repeat, but the built item name keeps
// it and counts two panels.
TEST(PanelDoorsTest, APanelListedTwiceIsCoveredOnce) {
  const WorldData world =
      LoadWorld({.world = R"(
Hall:
  panel_doors:
    Twice:
      panels: [ONE, {room: Hall, panel: ONE}]
)",
                 .ids = std::string(kAllColorIds) + "panel_doors: {Hall: {Twice: 1}}"});
  const PanelDoor& twice = PanelDoorNamed(world, "Hall - Twice");
  EXPECT_EQ(PanelNames(world, twice.panels), Names{"Hall - ONE"});
  EXPECT_EQ(twice.item_name, "Hall - ONE, ONE (Panels)");
  // The link back from the panel is also made once, not once per entry.
  EXPECT_EQ(world.panels.at(0).panel_doors, std::vector<int>{0});
}

// A, B, PD1 and PD3 are defined nowhere. Being named in a progression is enough to give them
// records, which the lookups by name below rely on.
TEST(PanelDoorsTest, ProgressionIsAListOfDoorsOrAMappingOfTwoLists) {
  LogCapture log;
  const WorldData world = LoadWorld({.world = R"(
R:
  progression:
    Progressive Old:
      - A
      - room: Q
        door: B
    Progressive Both:
      doors: [A, {room: Q, door: B}]
      panel_doors: [PD1, {room: Q, panel_door: PD2}, PD3]
    Progressive Panels:
      panel_doors: [{room: Q, panel_door: PD2}]
    Progressive Nothing: {}
Q:
  panel_doors:
    PD2: {panels: [P]}
)",
                                     .ids = std::string(kAllColorIds) + R"(
progression: {Progressive Old: 11, Progressive Both: 12, Progressive Panels: 13}
panel_doors: {Q: {PD2: 40}}
)"});
  using Rows = std::vector<std::tuple<std::string, int, int>>;
  // Tuples of plain values can be compared and printed by EXPECT_EQ without operators for
  // ProgressionItem.
  auto rows = [](const std::vector<ProgressionItem>& items) {
    Rows result;
    for (const ProgressionItem& item : items) {
      result.emplace_back(item.item_name, item.item_id, item.quantity);
    }
    return result;
  };
  auto door = [&](const std::string& name) {
    return world.doors.at(static_cast<size_t>(world.door_ids_by_name.at(name))).progressives;
  };
  // Positions count from 1 in each list.
  EXPECT_EQ(rows(door("R - A")), (Rows{{"Progressive Old", 11, 1}, {"Progressive Both", 12, 1}}));
  // B is second in both door lists and has 2 in both. In Progressive Both the panel doors are
  // counted apart from the doors: PD1 starts again at 1, PD2 has 2 and PD3 has 3.
  EXPECT_EQ(rows(door("Q - B")), (Rows{{"Progressive Old", 11, 2}, {"Progressive Both", 12, 2}}));
  EXPECT_EQ(rows(PanelDoorNamed(world, "R - PD1").progressives),
            (Rows{{"Progressive Both", 12, 1}}));
  EXPECT_EQ(rows(PanelDoorNamed(world, "Q - PD2").progressives),
            (Rows{{"Progressive Both", 12, 2}, {"Progressive Panels", 13, 1}}));
  EXPECT_EQ(rows(PanelDoorNamed(world, "R - PD3").progressives),
            (Rows{{"Progressive Both", 12, 3}}));
  // The definition read later fills the record that the progression made.
  EXPECT_EQ(PanelDoorNamed(world, "Q - PD2").item_id, 40);
  EXPECT_EQ(PanelDoorNamed(world, "R - PD1").item_id, -1);  // referred to only: never looked up
  // Naming a door makes a record but does not count as defining it.
  EXPECT_TRUE(world.defined_doors.empty());
  // An empty mapping is still a progressive item, so its id is looked up and missed. PD1 and PD3
  // have no id either, but cause no line.
  EXPECT_EQ(
      LinesBesidesGaps(log),
      (std::vector<std::string>{"Missing AP item ID for progressive item Progressive Nothing"}));
}

}  // namespace
