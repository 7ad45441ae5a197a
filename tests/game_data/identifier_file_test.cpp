// Server ids from the identifier file: the colors, the key-path lookups and their log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/game_data/fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Checks how ids from the identifier file reach the loaded world, and which log lines a missing id
// gives. The tests load small worlds through LoadWorld and compare ids; where log lines matter, a
// LogCapture is made before the load and read through LinesBesidesGaps. The parameterized test
// takes the key path of section, room and panel through sound and broken shapes. The last test
// puts a time limit on a file that is short but full of aliases.
TEST(IdentifierFileTest, ColorsMapToTheirPanelColor) {
  const WorldData world = LoadWorld({.world = "Hall: {}", .ids = R"(
special_items:
  Gray: 19
  Black: 11
  Red: 12
  Blue: 13
  Yellow: 14
  Green: 15
  Orange: 16
  Purple: 17
  Brown: 18
  gray: 99
  Puzzle Skip: 98
)"});
  // Names match by exact case: gray with 99 does not replace Gray with 19, and Puzzle Skip is no
  // color and leaves no entry.
  EXPECT_EQ(world.color_item_ids, (std::map<PanelColor, int>{{PanelColor::Black, 11},
                                                             {PanelColor::Red, 12},
                                                             {PanelColor::Blue, 13},
                                                             {PanelColor::Yellow, 14},
                                                             {PanelColor::Green, 15},
                                                             {PanelColor::Orange, 16},
                                                             {PanelColor::Purple, 17},
                                                             {PanelColor::Brown, 18},
                                                             {PanelColor::Gray, 19}}));
}

// Red and Gray have ids, so the other seven of the nine colors are logged, before the line for the
// panel. A missing color gets no entry in the map, whereas a panel without an id keeps -1.
TEST(IdentifierFileTest, MissingColorsAreLoggedFirstInColorOrder) {
  LogCapture log;
  const WorldData world = LoadWorld({.world = R"(
R:
  panels:
    P:
      required_panel: {panel: Referred Only}
)",
                                     .ids = "special_items: {Red: 2, Gray: 9}"});
  EXPECT_EQ(world.color_item_ids,
            (std::map<PanelColor, int>{{PanelColor::Red, 2}, {PanelColor::Gray, 9}}));
  // A panel that is only referred to is never looked up.
  EXPECT_EQ(LinesBesidesGaps(log), (std::vector<std::string>{
                                       "Missing AP item ID for color Black",
                                       "Missing AP item ID for color Blue",
                                       "Missing AP item ID for color Yellow",
                                       "Missing AP item ID for color Green",
                                       "Missing AP item ID for color Orange",
                                       "Missing AP item ID for color Purple",
                                       "Missing AP item ID for color Brown",
                                       "Missing AP location ID for panel R - P",
                                   }));
  // P is panel 0, and the panel it requires is panel 1.
  EXPECT_EQ(world.panels.at(1).location_id, -1);
}

struct LookupCase {
  const char* name;
  const char* ids;  // looked up: panels, R, P
  int location_id;  // -1: missing, and logged
  // GoogleTest finds this friend through its argument type and shows the row's name in messages
  // instead of its raw bytes.
  friend void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }
};

class PanelLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(PanelLookupTest, FollowsTheKeyPathLevelByLevel) {
  const LookupCase& test = GetParam();
  LogCapture log;
  // The color ids end with a line break, so the case's text starts a new top-level key. They also
  // keep lines about colors out of the log, which must be empty when the id is found.
  const WorldData world = LoadWorld(
      {.world = "R: {panels: {P: {}}}", .ids = std::string(kAllColorIds) + test.ids + "\n"});
  EXPECT_EQ(world.panels.at(0).location_id, test.location_id);
  EXPECT_EQ(LinesBesidesGaps(log),
            test.location_id == -1
                ? std::vector<std::string>{"Missing AP location ID for panel R - P"}
                : std::vector<std::string>{});
}

// Only mapping keys lead onward: the sequence [P] holds P as an element, and that counts as
// missing. Of two equal keys the first wins, 5 and not 6. A null, a sequence or a key that is no
// scalar gives -1 and one log line, not an exception. The names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, PanelLookupTest,
    testing::Values(LookupCase{"Present", "panels: {R: {P: 5}}", 5},
                    LookupCase{"FirstOfTwoEqualKeys", "panels: {R: {P: 5, P: 6}}", 5},
                    LookupCase{"QuotedKey", "panels: {'R': {\"P\": 7}}", 7},
                    LookupCase{"LibraryIntegerForms", "panels: {R: {P: 0x10}}", 16},
                    LookupCase{"OtherPanel", "panels: {R: {Q: 5}}", -1},
                    LookupCase{"OtherRoom", "panels: {S: {P: 5}}", -1},
                    LookupCase{"NullRoom", "panels: {R: ~}", -1},
                    LookupCase{"SequenceRoom", "panels: {R: [P]}", -1},
                    LookupCase{"NullSection", "panels:", -1},
                    LookupCase{"NoSection", "doors: {R: {P: 5}}", -1},
                    LookupCase{"KeyIsNotAScalar", "panels: {R: {[P]: 5}}", -1}),
    [](const testing::TestParamInfo<LookupCase>& row) { return row.param.name; });

// Anchors let a small file name one mapping under a great many paths: three levels of 150
// aliases each reach the innermost mapping 3.4 million ways. Only the paths the world asks for
// may be looked at, so this loads as fast as any other file of its size.
TEST(IdentifierFileTest, AliasesAreFollowedOnlyAlongTheAskedPaths) {
  // Gives a flow mapping of 150 keys with one shared value, such as {x0: *row, x1: *row} continued
  // up to x149.
  auto wide = [](const std::string& prefix, const std::string& value) {
    std::string text = "{";
    for (int i = 0; i < 150; ++i)
      text += (i ? ", " : "") + prefix + std::to_string(i) + ": " + value;
    return text + "}";
  };
  // YAML wants an anchor before its aliases, so the levels are written from the inside out.
  // Through three there are 150 * 150 * 150 = 3,375,000 ways to row, while panels reaches it in
  // one step.
  const std::string ids = std::string(kAllColorIds) + "row: &row {P: 5, Q: 6}\n" + "one: &one " +
                          wide("x", "*row") + "\n" + "two: &two " + wide("y", "*one") + "\n" +
                          "three: " + wide("z", "*two") + "\n" + "panels: {R: *row}\n";
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  const WorldData world = LoadWorld({.world = "R: {panels: {P: {}, Q: {}}}", .ids = ids});
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(world.panels.at(0).location_id, 5);
  EXPECT_EQ(world.panels.at(1).location_id, 6);
  EXPECT_TRUE(LinesBesidesGaps(log).empty());
  // The time includes writing and removing the three files, as LoadWorld does both.
  EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

}  // namespace
