// Doors, paintings, sunwarps and progressive items of the world file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Goes from the name to the door's id and uses the id as the index into world.doors. An unknown
// name makes at() throw, which fails the test instead of reading a wrong door. The reference
// points into the world, which has to outlive it.
const Door& DoorNamed(const WorldData& world, const std::string& qualified_name) {
  return world.doors.at(static_cast<size_t>(world.door_ids_by_name.at(qualified_name)));
}

// Holds both ids of R - D. Where a case uses this and still expects -1, the id was there to be
// found and the loader did not take it, which is different from an id that is missing.
const char* const kDoorIds = "doors: {R: {D: {item: 100, location: 200}}}";

struct DoorCase {
  const char* name;
  const char* definition;  // the door D of room R, as a flow mapping
  // Appended to kAllColorIds to make the text of ids.yaml, so it has to start at the top level of
  // the mapping.
  const char* ids;
  std::string item_name;
  std::string location_name;
  bool skip_location, skip_item, is_event;
  // -1 stands for no id, whether it was not looked up or not found; the expected log lines tell
  // the two apart, since a failed lookup is logged.
  int item_id, location_id;
  bool exclude_reduce;
  // Expected log lines in the order they are written: the item's missing id before the location's.
  std::vector<std::string> log;
  // GoogleTest finds this through the argument's type and prints the row's name in its messages in
  // place of the struct's raw bytes.
  friend void PrintTo(const DoorCase& row, std::ostream* out) { *out << row.name; }
};

class DoorTest : public testing::TestWithParam<DoorCase> {};

TEST_P(DoorTest, DerivesNamesFlagsAndIds) {
  const DoorCase& test = GetParam();
  // Has to exist before LoadWorld runs, since the lines checked below are written while the world
  // is loaded.
  LogCapture log;
  const WorldData world =
      LoadWorld({.world = std::string("R:\n  doors:\n    D: ") + test.definition + "\n",
                 .ids = std::string(kAllColorIds) + test.ids});
  const Door& door = DoorNamed(world, "R - D");
  EXPECT_EQ(door.item_name, test.item_name);
  EXPECT_EQ(door.location_name, test.location_name);
  EXPECT_EQ(door.skip_location, test.skip_location);
  EXPECT_EQ(door.skip_item, test.skip_item);
  EXPECT_EQ(door.is_event, test.is_event);
  EXPECT_EQ(door.item_id, test.item_id);
  EXPECT_EQ(door.location_id, test.location_id);
  EXPECT_EQ(door.exclude_reduce, test.exclude_reduce);
  // Rows with no expected lines count too: a warning that turns up where none belongs fails them.
  EXPECT_EQ(LinesBesidesGaps(log), test.log);
  // Just the one door, also in the rows whose panels lie in room Q: naming another room's panel
  // defines no door there.
  EXPECT_EQ(world.defined_doors, std::vector<int>{world.door_ids_by_name.at("R - D")});
}

// Expected when a panel is written as a mapping with a room and the location's name has to be
// derived. The form decides, not the room: {room: R, panel: A} inside R itself gives the warning
// as well. With an explicit location_name, as in ExplicitNames, it stays away.
const std::string kWarning =
    "R - D has panels from other rooms but does not have an explicit location name and is not "
    "marked skip_location or event";

// Columns: name, the definition of R - D, ids.yaml; expected item name, location name,
// skip_location, skip_item, is_event, item id, location id, exclude_reduce, log lines.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, DoorTest,
    testing::Values(
        DoorCase{"Plain", "{panels: [A, B]}", kDoorIds,
                 "R - D", "R - A, B", false, false, false, 100, 200, true, {}},
        DoorCase{"NoPanels", "{}", kDoorIds,
                 "R - D", "R - ", false, false, false, 100, 200, true, {}},
        DoorCase{"Event", "{event: true, panels: [A]}", "",
                 "", "", true, true, true, -1, -1, true, {}},
        // A present key suppresses the derived names and lookups whatever its value.
        DoorCase{"EventFalse", "{event: false, panels: [A]}", "",
                 "", "", false, false, false, -1, -1, true, {}},
        DoorCase{"SkipItemFalse", "{skip_item: false, panels: [A]}", kDoorIds,
                 "", "R - A", false, false, false, -1, 200, true, {}},
        DoorCase{"SkipLocation", "{skip_location: true, panels: [A]}", kDoorIds,
                 "R - D", "", true, false, false, 100, -1, true, {}},
        DoorCase{"EventOverridesSkipLocation", "{skip_location: true, event: false}", kDoorIds,
                 "", "", false, false, false, -1, -1, true, {}},
        DoorCase{"PanelOfAnotherRoom", "{panels: [A, {room: Q, panel: B}]}", kDoorIds,
                 "R - D", "R - A, B", false, false, false, 100, 200, true, {kWarning}},
        DoorCase{"PanelMappingOfThisRoom", "{panels: [{room: R, panel: A}]}", kDoorIds,
                 "R - D", "R - A", false, false, false, 100, 200, true, {kWarning}},
        DoorCase{"ExplicitNames",
                 "{item_name: Special, location_name: Far - Thing, panels: [{room: Q, panel: B}]}",
                 kDoorIds,
                 "Special", "Far - Thing", false, false, false, 100, 200, true, {}},
        DoorCase{"IncludeReduce", "{include_reduce: true}", kDoorIds,
                 "R - D", "R - ", false, false, false, 100, 200, false, {}},
        DoorCase{"IncludeReduceFalse", "{include_reduce: false}", kDoorIds,
                 "R - D", "R - ", false, false, false, 100, 200, true, {}},
        DoorCase{"LocationIdMissing", "{}", "doors: {R: {D: {item: 100}}}",
                 "R - D", "R - ", false, false, false, 100, -1, true,
                 {"Missing AP location ID for door R - D"}},
        DoorCase{"BothIdsMissing", "{}", "",
                 "R - D", "R - ", false, false, false, -1, -1, true,
                 {"Missing AP item ID for door R - D", "Missing AP location ID for door R - D"}}),
    [](const testing::TestParamInfo<DoorCase>& row) { return row.param.name; });
// clang-format on

struct DoorKindCase {
  const char* room;
  // Put in quotes in the YAML below, so that a leading blank belongs to the name.
  const char* door;
  const char* definition;
  DoorType type;
};

// The door's name is looked at first: " Sunwarp", with its blank and capital S, makes a sunwarp
// even if the item name is that of the sun painting. After that the item name decides, given or
// derived. Room "Pilgrim Room" with door "Sun Painting" derives "Pilgrim Room - Sun Painting" and
// so is a SunPainting; with item_name Other, or with skip_item and so no derived name, it is
// Normal.
TEST(DoorsTest, KindFollowsTheNameThenTheItemName) {
  const std::vector<DoorKindCase> cases = {
      {"R", "1 Sunwarp", "{}", DoorType::Sunwarp},
      {"R", " Sunwarp", "{}", DoorType::Sunwarp},
      {"R", "Sunwarp", "{}", DoorType::Normal},
      {"R", "2 sunwarp", "{}", DoorType::Normal},
      {"R", "3 Sunwarp", "{item_name: Pilgrim Room - Sun Painting}", DoorType::Sunwarp},
      {"Pilgrim Room", "Sun Painting", "{}", DoorType::SunPainting},
      {"Pilgrim Room", "Sun Painting", "{item_name: Other}", DoorType::Normal},
      {"R", "Door", "{item_name: Pilgrim Room - Sun Painting}", DoorType::SunPainting},
      {"Pilgrim Room", "Sun Painting", "{skip_item: true}", DoorType::Normal},
  };
  for (const DoorKindCase& test : cases) {
    SCOPED_TRACE(std::string(test.room) + " - " + test.door + " " + test.definition);
    // Without the quotes YAML would drop the blank in front of " Sunwarp", and that row would test
    // the same name as the "Sunwarp" row, which expects Normal.
    const WorldData world = LoadWorld({.world = std::string(test.room) + ":\n  doors:\n    \"" +
                                                test.door + "\": " + test.definition + "\n",
                                       .ids = kAllColorIds});
    // Stops here if the count is wrong, because the next line indexes the first door.
    ASSERT_EQ(world.doors.size(), 1u);
    EXPECT_EQ(world.doors[0].type, test.type);
    // The list holds door ids, and the single door of this world has id 0.
    EXPECT_EQ(world.sunwarp_doors,
              test.type == DoorType::Sunwarp ? std::vector<int>{0} : std::vector<int>{});
  }
}

// Either key names the group, and door_group wins when both are there. A group belongs to a door
// apart from its own item, so the event door gets one too.
TEST(DoorsTest, GroupIsReadFromDoorGroupOrGroup) {
  LogCapture log;
  // The Lost and None doors skip item and location, and the event door has neither, so their
  // absence from ids.yaml logs nothing. What is left in the log is about the groups.
  const WorldData world = LoadWorld({.world = R"(
R:
  doors:
    Game Form: {door_group: Shared}
    Short Form: {group: Shared}
    Both: {door_group: Shared, group: Ignored}
    Event: {event: true, door_group: Shared}
    Lost One: {door_group: Lost, skip_item: true, skip_location: true}
    Lost Two: {group: Lost, skip_item: true, skip_location: true}
    None: {skip_item: true, skip_location: true}
)",
                                     .ids = std::string(kAllColorIds) + R"(
door_groups:
  Shared: 500
doors:
  R:
    Game Form: {item: 101, location: 2}
    Short Form: {item: 103, location: 4}
    Both: {item: 105, location: 6}
)"});
  for (const char* name : {"R - Game Form", "R - Short Form", "R - Both", "R - Event"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DoorNamed(world, name).group_name, "Shared");
    EXPECT_EQ(DoorNamed(world, name).group_item_id, 500);
  }
  EXPECT_EQ(DoorNamed(world, "R - Lost Two").group_name, "Lost");
  // A group without an id keeps its name on the door; the id alone is -1.
  EXPECT_EQ(DoorNamed(world, "R - Lost Two").group_item_id, -1);
  EXPECT_EQ(DoorNamed(world, "R - None").group_name, "");
  EXPECT_EQ(DoorNamed(world, "R - None").group_item_id, -1);
  // One line for each door of the group, not one for the group: Lost One and Lost Two both look it
  // up. The door without a group logs nothing.
  EXPECT_EQ(LinesBesidesGaps(log),
            (std::vector<std::string>{"Missing AP item ID for door group Lost",
                                      "Missing AP item ID for door group Lost"}));
}

// A painting's room is recorded whether or not it can be entered, but an exit-only one is left out
// of its room's own list. Of R's four paintings three stay, p2 being exit-only; exit_only: false
// counts the same as no key.
TEST(DoorsTest, PaintingsRegisterTheirRoomAndEnterableOnesTheirDoor) {
  const WorldData world = LoadWorld({.world = R"(
R:
  paintings:
    - id: p1
      display_name: First Painting
    - id: p2
      display_name: Arrival
      exit_only: true
    - id: p3
      exit_only: false
      required_door: {door: Gate}
    - id: p4
      required_door: {room: Q, door: Gate}
S:
  paintings:
    - id: p1
      exit_only: true
)",
                                     .ids = kAllColorIds});
  const int r = world.room_ids_by_name.at("R");
  const int s = world.room_ids_by_name.at("S");
  // p1 stands in both rooms, and the later one, S, replaces R, even though it is exit-only there.
  EXPECT_EQ(world.painting_rooms,
            (std::map<std::string, int>{{"p1", s}, {"p2", r}, {"p3", r}, {"p4", r}}));
  const std::vector<Painting>& paintings = world.rooms[static_cast<size_t>(r)].paintings;
  ASSERT_EQ(paintings.size(), 3u);
  EXPECT_EQ(paintings[0].id, "p1");
  EXPECT_FALSE(paintings[0].required_door);
  EXPECT_EQ(paintings[1].id, "p3");
  // A required_door without a room means the painting's own room, so Gate becomes R - Gate; p4
  // names Q and gets Q - Gate.
  EXPECT_EQ(paintings[1].required_door, world.door_ids_by_name.at("R - Gate"));
  EXPECT_EQ(paintings[2].id, "p4");
  EXPECT_EQ(paintings[2].required_door, world.door_ids_by_name.at("Q - Gate"));
  EXPECT_TRUE(world.rooms[static_cast<size_t>(s)].paintings.empty());
  // Both gates have ids because paintings refer to them, but no doors section defines them. An id
  // in door_ids_by_name is therefore no sign of a definition.
  EXPECT_TRUE(world.defined_doors.empty());
  // Exit-only paintings keep their display name too.
  EXPECT_EQ(world.painting_display_names,
            (std::map<std::string, std::string>{{"p1", "First Painting"}, {"p2", "Arrival"}}));
}

// Three dots entering give 3 - 1 = 2, and three dots leaving give 3 - 1 + 6 = 8. Just the exact
// word "exit" adds the six: "Exit" with two dots gives 1, like an entrance.
TEST(DoorsTest, SunwarpIndexIsDotsMinusOnePlusSixForAnExit) {
  const WorldData world = LoadWorld({.world = R"(
R:
  sunwarps:
    - {dots: 1, direction: enter}
    - {dots: 3, direction: enter}
    - {dots: 3, direction: exit}
    - {dots: 6, direction: exit}
    - {dots: 2, direction: Exit}
S:
  sunwarps:
    - {dots: 1, direction: anything}
)",
                                     .ids = kAllColorIds});
  // Rooms are indexed by number here, which relies on R getting id 0 and S id 1, in the order of
  // the file.
  EXPECT_EQ(world.rooms[0].sunwarps, (std::vector<int>{0, 2, 8, 11, 1}));
  EXPECT_EQ(world.rooms[1].sunwarps, std::vector<int>{0});
  // Index 0 is in both rooms and maps to room 1, since the later room replaces the earlier one.
  EXPECT_EQ(world.sunwarp_rooms, (std::map<int, int>{{0, 1}, {1, 0}, {2, 0}, {8, 0}, {11, 0}}));
}

// The quantity is the door's place in its list, counted from 1: the third Progressive Thing opens
// Q - Third. Counting starts again in each room's list, so S - Fourth has quantity 1 although R's
// list of the same name has three doors.
TEST(DoorsTest, ProgressiveItemsCountQuantitiesInListOrder) {
  LogCapture log;
  const WorldData world = LoadWorld({.world = R"(
R:
  progression:
    Progressive Thing:
      - First
      - Second
      - room: Q
        door: Third
    Progressive Lost:
      - First
S:
  progression:
    Progressive Thing:
      - Fourth
    Progressive Lost:
      - room: R
        door: Second
)",
                                     .ids = std::string(kAllColorIds) + R"(
progression:
  Progressive Thing: 700
)"});
  // Turns a door's progressive items into tuples, which can be compared with the expected rows in
  // one step and are printed field by field when they differ.
  auto progressives = [&](const std::string& name) {
    std::vector<std::tuple<std::string, int, int>> rows;
    for (const ProgressionItem& item : DoorNamed(world, name).progressives) {
      rows.emplace_back(item.item_name, item.item_id, item.quantity);
    }
    return rows;
  };
  using Rows = std::vector<std::tuple<std::string, int, int>>;
  EXPECT_EQ(progressives("R - First"),
            (Rows{{"Progressive Thing", 700, 1}, {"Progressive Lost", -1, 1}}));
  // The second entry comes from room S, whose list names R's door, so a door's progressive items
  // can be complete only after all rooms are read.
  EXPECT_EQ(progressives("R - Second"),
            (Rows{{"Progressive Thing", 700, 2}, {"Progressive Lost", -1, 1}}));
  EXPECT_EQ(progressives("Q - Third"), (Rows{{"Progressive Thing", 700, 3}}));
  EXPECT_EQ(progressives("S - Fourth"), (Rows{{"Progressive Thing", 700, 1}}));
  // Referred to only: no definitions.
  EXPECT_TRUE(world.defined_doors.empty());
  // Progressive Lost has no id and is reported for R's list and again for S's; its entries stay on
  // the doors with -1.
  EXPECT_EQ(LinesBesidesGaps(log),
            (std::vector<std::string>{"Missing AP item ID for progressive item Progressive Lost",
                                      "Missing AP item ID for progressive item Progressive Lost"}));
}

}  // namespace
