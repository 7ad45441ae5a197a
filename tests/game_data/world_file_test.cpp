// Rooms, entrances and panels of the world file, and the ids given at first mention.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Checks how rooms, entrances and panels of the world file become records that refer to each other
// by id. Each test loads a world from text and inspects its lists, directly or through the name
// maps. A name gets its id and record at its first mention, whether that is a definition or a
// reference, and a later definition fills the same record. Entrances are written under the room
// they lead to but kept as exits of the room they come from. RoomId and PanelNamed throw on an
// unknown name, which fails the test.
int RoomId(const WorldData& world, const std::string& name) {
  return world.room_ids_by_name.at(name);
}

// The name has the form "Room - PANEL". The reference points into world and is good only as long
// as world lives.
const Panel& PanelNamed(const WorldData& world, const std::string& qualified_name) {
  return world.panels.at(static_cast<size_t>(world.panel_ids_by_name.at(qualified_name)));
}

// A room's id is its index, so the names come in id order.
std::vector<std::string> RoomNames(const WorldData& world) {
  std::vector<std::string> names;
  for (const Room& room : world.rooms) names.push_back(room.name);
  return names;
}

// Second Room is 0 as its own key is read, Starting Room is 1 as the source of an entrance, and
// Hidden Room is 2 through required_room. LEVEL 2 takes panel id 0 before its requirements are
// read, so HI, named in one of them, becomes 1.
TEST(WorldFileTest, RecordsGetTheirIdsAtFirstMention) {
  const WorldData world = LoadWorld({.world = R"(
Second Room:
  entrances:
    Starting Room:
      door: Main Door
  panels:
    LEVEL 2:
      required_room: Hidden Room
      required_door:
        room: Hidden Room
        door: Back Door
      required_panel:
        - room: Starting Room
          panel: HI
Starting Room:
  panels:
    HI:
      check: true
)",
                                     .ids = std::string(kAllColorIds) + R"(
panels:
  Second Room:
    LEVEL 2: 11
  Starting Room:
    HI: 12
)"});

  EXPECT_EQ(RoomNames(world),
            (std::vector<std::string>{"Second Room", "Starting Room", "Hidden Room"}));
  // Main Door is given without a room and so belongs to Second Room, where the entrance is
  // written, not to Starting Room, which holds the exit.
  EXPECT_EQ(world.door_ids_by_name, (std::map<std::string, int>{{"Second Room - Main Door", 0},
                                                                {"Hidden Room - Back Door", 1}}));
  EXPECT_EQ(world.panel_ids_by_name,
            (std::map<std::string, int>{{"Second Room - LEVEL 2", 0}, {"Starting Room - HI", 1}}));
  ASSERT_EQ(world.panels.size(), 2u);
  // Other records refer to a panel by its index, so the id kept in the record has to be the same
  // number.
  for (int id = 0; id < 2; ++id) EXPECT_EQ(world.panels[static_cast<size_t>(id)].id, id);

  // The definition read later fills the record made at the first mention.
  const Panel& hi = world.panels[1];
  EXPECT_EQ(hi.room, 1);
  EXPECT_TRUE(hi.check);
  EXPECT_EQ(hi.location_id, 12);
  // HI is mentioned first and defined later, yet stands in its room's list once.
  EXPECT_EQ(world.rooms[1].panels, std::vector<int>{1});

  const Panel& level2 = world.panels[0];
  EXPECT_EQ(level2.required_rooms, std::vector<int>{2});
  EXPECT_EQ(level2.required_doors, std::vector<int>{1});
  EXPECT_EQ(level2.required_panels, std::vector<int>{1});
  EXPECT_EQ(world.doors[1].room, 2);

  // A room only named in a requirement exists, with nothing in its lists.
  const Room& hidden = world.rooms[2];
  EXPECT_TRUE(hidden.exits.empty() && hidden.panels.empty() && hidden.paintings.empty());
  ASSERT_EQ(world.rooms[1].exits.size(), 1u);
  EXPECT_EQ(world.rooms[1].exits[0].destination_room, 0);
  // An exit without a door holds no value here, which does not equal 0, so this also checks that
  // the door is there.
  EXPECT_EQ(world.rooms[1].exits[0].door, 0);
}

// (source room, destination room, qualified door name or "", type) of one exit.
using ExitRow = std::tuple<std::string, std::string, std::string, EntranceType>;

// Rows come by room id and then in the order of each room's exits; an expected list must follow
// that order.
std::vector<ExitRow> AllExits(const WorldData& world) {
  std::vector<ExitRow> rows;
  for (const Room& room : world.rooms) {
    for (const RoomExit& exit : room.exits) {
      rows.emplace_back(room.name, world.rooms.at(static_cast<size_t>(exit.destination_room)).name,
                        DoorName(world, exit), exit.type);
    }
  }
  return rows;
}

struct EntranceCase {
  const char* name;
  const char* destination;
  const char* entrance;  // one line under the destination's entrances
  std::vector<ExitRow> exits;
  friend void PrintTo(const EntranceCase& row, std::ostream* out) { *out << row.name; }
};

class EntranceTest : public testing::TestWithParam<EntranceCase> {};

// A door without a room belongs to the destination: Gate under B is "B - Gate", and with room C it
// is "C - Gate". A sequence gives one exit for each of its elements, in their order.
TEST_P(EntranceTest, BecomesExitsOfTheSourceRoom) {
  const EntranceCase& test = GetParam();
  // For "B" and "A: True" this builds three lines, indented by none, two and four spaces. The
  // entrance has to fit on one line, so its mappings and lists are in flow style.
  const WorldData world = LoadWorld(
      {.world = std::string(test.destination) + ":\n  entrances:\n    " + test.entrance + "\n",
       .ids = kAllColorIds});
  // Compares the exits of all rooms, so an extra exit anywhere fails the case too.
  EXPECT_EQ(AllExits(world), test.exits);
}

using enum EntranceType;
// Where flags meet, warp wins over static_painting, which wins over painting; sunwarp wins over
// painting too. A flag counts by its value, so painting: false gives Normal, but a scalar entrance
// gives Normal whatever it says, even False. From Crossroads to Roof a mapping gives
// CrossroadsRoofAccess, whether empty, flagged or in a sequence, while a scalar stays Normal. The
// source's name is compared whole, so Crossroads Annex gets no such treatment.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EntranceTest,
    testing::Values(
        EntranceCase{"Scalar", "B", "A: True", {{"A", "B", "", Normal}}},
        EntranceCase{"ScalarValueNotExamined", "B", "A: False", {{"A", "B", "", Normal}}},
        EntranceCase{
            "DoorOfTheDestination", "B", "A: {door: Gate}", {{"A", "B", "B - Gate", Normal}}},
        EntranceCase{
            "DoorOfANamedRoom", "B", "A: {room: C, door: Gate}", {{"A", "B", "C - Gate", Normal}}},
        EntranceCase{"Painting", "B", "A: {painting: true}", {{"A", "B", "", Painting}}},
        EntranceCase{"PaintingFalse", "B", "A: {painting: false}", {{"A", "B", "", Normal}}},
        EntranceCase{"Sunwarp", "B", "A: {sunwarp: true}", {{"A", "B", "", Sunwarp}}},
        EntranceCase{
            "WarpBeatsPainting", "B", "A: {painting: true, warp: true}", {{"A", "B", "", Warp}}},
        EntranceCase{"SunwarpBeatsPainting",
                     "B",
                     "A: {painting: true, sunwarp: true}",
                     {{"A", "B", "", Sunwarp}}},
        EntranceCase{
            "StaticPainting", "B", "A: {static_painting: true}", {{"A", "B", "", StaticPainting}}},
        EntranceCase{"StaticPaintingWithADoor",
                     "B",
                     "A: {room: C, door: Gate, static_painting: true}",
                     {{"A", "B", "C - Gate", StaticPainting}}},
        EntranceCase{
            "StaticPaintingFalse", "B", "A: {static_painting: false}", {{"A", "B", "", Normal}}},
        EntranceCase{"StaticPaintingBeatsPainting",
                     "B",
                     "A: {painting: true, static_painting: true}",
                     {{"A", "B", "", StaticPainting}}},
        EntranceCase{"WarpBeatsStaticPainting",
                     "B",
                     "A: {static_painting: true, warp: true}",
                     {{"A", "B", "", Warp}}},
        EntranceCase{"StaticPaintingInASequence",
                     "B",
                     "A: [{static_painting: true}, {room: B, door: Shortcut}]",
                     {{"A", "B", "", StaticPainting}, {"A", "B", "B - Shortcut", Normal}}},
        EntranceCase{"Sequence",
                     "B",
                     "A: [{door: Gate}, {room: C, door: Hatch, warp: true}]",
                     {{"A", "B", "B - Gate", Normal}, {"A", "B", "C - Hatch", Warp}}},
        EntranceCase{"CrossroadsRoofDescription",
                     "Roof",
                     "Crossroads: {door: Hatch, painting: true}",
                     {{"Crossroads", "Roof", "Roof - Hatch", CrossroadsRoofAccess}}},
        EntranceCase{"CrossroadsRoofEmptyDescription",
                     "Roof",
                     "Crossroads: {}",
                     {{"Crossroads", "Roof", "", CrossroadsRoofAccess}}},
        EntranceCase{"CrossroadsRoofInSequence",
                     "Roof",
                     "Crossroads: [{warp: true}]",
                     {{"Crossroads", "Roof", "", CrossroadsRoofAccess}}},
        EntranceCase{"CrossroadsRoofScalar",
                     "Roof",
                     "Crossroads: True",
                     {{"Crossroads", "Roof", "", Normal}}},
        EntranceCase{"OtherRoomIntoRoof",
                     "Roof",
                     "Crossroads Annex: {}",
                     {{"Crossroads Annex", "Roof", "", Normal}}}),
    [](const testing::TestParamInfo<EntranceCase>& row) { return row.param.name; });

// "A:" without a value is a null in YAML. It costs only that one entrance: reading goes on, and
// the exit from C is still made.
TEST(WorldFileTest, EmptyEntranceIsReportedOnStandardOutputAndSkipped) {
  LogCapture log;
  // The capture spans the load alone. The report goes to standard output and not to the log, which
  // is checked to be empty at the end.
  testing::internal::CaptureStdout();
  const WorldData world = LoadWorld({.world = R"(
B:
  entrances:
    A:
    C: True
)",
                                     .ids = kAllColorIds});
  const std::string output = testing::internal::GetCapturedStdout();

  EXPECT_EQ(AllExits(world), (std::vector<ExitRow>{{"C", "B", "", Normal}}));
  EXPECT_EQ(output.rfind("Error reading game data: ", 0), 0u) << output;
  // One line break means one report, for A only.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_EQ(RoomId(world, "A"), 1);  // the source is still named, so it exists
  EXPECT_TRUE(LinesBesidesGaps(log).empty());
}

// Room holds the spellings a panel may have: scalars, single mappings, lists, no value at all, and
// the same key twice. Other has a panel of the same name, to show that the room is part of a
// panel's identity.
TEST(WorldFileTest, PanelsReadEveryKey) {
  LogCapture log;
  const WorldData world = LoadWorld({.world = R"(
Room:
  panels:
    ONE:
      colors: red
    TWO:
      colors: [red]
    THREE:
      colors: [Red, blue]
    FOUR:
      required_room: [A, B]
      required_door: [{door: D1}, {room: A, door: D2}]
      required_panel: {panel: ONE}
      check: true
      achievement: The First
      hunt: true
      exclude_reduce: true
      non_counting: true
    FIVE:
      required_room: A
      required_panel: [{room: Other, panel: ONE}]
      achievement: The Second
      check: false
    SIX:
    SEVEN: {colors: red, required_room: A, required_door: {door: D1}, required_panel: {panel: ONE}}
    SEVEN: {colors: blue, required_room: B, required_door: {door: D3}, required_panel: {panel: TWO}}
Other:
  panels:
    ONE: {}
)",
                                     .ids = std::string(kAllColorIds) + R"(
panels:
  Room: {ONE: 10, TWO: 20, FOUR: 40, FIVE: 50, SIX: 60, SEVEN: 80}
  Other: {ONE: 70}
)"});

  // A single color may be written as a scalar or as a list of one; both give the same result.
  EXPECT_EQ(PanelNamed(world, "Room - ONE").colors, std::vector<PanelColor>{PanelColor::Red});
  EXPECT_EQ(PanelNamed(world, "Room - TWO").colors, std::vector<PanelColor>{PanelColor::Red});
  // Color names match by exact case. Red is unknown and is logged, but still takes its place as
  // None, so the list keeps two entries.
  EXPECT_EQ(PanelNamed(world, "Room - THREE").colors,
            (std::vector<PanelColor>{PanelColor::None, PanelColor::Blue}));

  const Panel& four = PanelNamed(world, "Room - FOUR");
  EXPECT_EQ(four.required_rooms, (std::vector<int>{RoomId(world, "A"), RoomId(world, "B")}));
  // D1 names no room and so belongs to the panel's own room, while D2 goes to A.
  EXPECT_EQ(four.required_doors, (std::vector<int>{world.door_ids_by_name.at("Room - D1"),
                                                   world.door_ids_by_name.at("A - D2")}));
  EXPECT_EQ(four.required_panels, std::vector<int>{world.panel_ids_by_name.at("Room - ONE")});
  EXPECT_TRUE(four.check && four.achievement && four.hunt && four.exclude_reduce &&
              four.non_counting);
  EXPECT_EQ(four.achievement_name, "The First");
  EXPECT_EQ(four.location_id, 40);

  const Panel& five = PanelNamed(world, "Room - FIVE");
  EXPECT_EQ(five.required_rooms, std::vector<int>{RoomId(world, "A")});
  EXPECT_EQ(five.required_panels, std::vector<int>{world.panel_ids_by_name.at("Other - ONE")});
  // FIVE sets check to false in the file; the other three keys are left out and count as false.
  EXPECT_FALSE(five.check || five.hunt || five.exclude_reduce || five.non_counting);
  // A panel enters this list by having an achievement name, in the order of reading.
  EXPECT_EQ(world.achievement_panels, (std::vector<int>{four.id, five.id}));

  // Same name, other room: another record.
  EXPECT_NE(world.panel_ids_by_name.at("Other - ONE"), world.panel_ids_by_name.at("Room - ONE"));
  EXPECT_EQ(PanelNamed(world, "Other - ONE").location_id, 70);
  // SIX has no value, yet its key alone defines it, so its id is looked up.
  EXPECT_EQ(PanelNamed(world, "Room - SIX").location_id, 60);

  // A panel defined twice keeps what both definitions list.
  const Panel& seven = PanelNamed(world, "Room - SEVEN");
  // The second definition adds to the lists and replaces nothing: red then blue, A then B.
  EXPECT_EQ(seven.colors, (std::vector<PanelColor>{PanelColor::Red, PanelColor::Blue}));
  EXPECT_EQ(seven.required_rooms, (std::vector<int>{RoomId(world, "A"), RoomId(world, "B")}));
  EXPECT_EQ(seven.required_doors, (std::vector<int>{world.door_ids_by_name.at("Room - D1"),
                                                    world.door_ids_by_name.at("Room - D3")}));
  EXPECT_EQ(seven.required_panels, (std::vector<int>{world.panel_ids_by_name.at("Room - ONE"),
                                                     world.panel_ids_by_name.at("Room - TWO")}));
  // There is one record for SEVEN, but each definition puts its id into the room's list, so it is
  // there twice. Room is the first key of the file and therefore room 0.
  EXPECT_EQ(std::count(world.rooms[0].panels.begin(), world.rooms[0].panels.end(), seven.id), 2);

  // THREE is the only defined panel left out of the ids, so it alone gives a line about a
  // location.
  EXPECT_EQ(LinesBesidesGaps(log), (std::vector<std::string>{
                                       "Invalid color: Red",
                                       "Missing AP location ID for panel Room - THREE",
                                   }));
}

}  // namespace
