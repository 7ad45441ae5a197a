// The drawn map's file: a small map read value by value and written back byte for byte, and a
// file of the wrong shape refused with what is wrong.

#include "map_file/map_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace {

// Checks reading and writing of a map file against one small map kept among the fuzz seeds. Its
// text is parsed and compared value by value, then written out again. For the refusals, Changed
// swaps a single piece of that same text, so each case differs from a valid file in one place and
// the reported reason can be tied to it. The last test goes through the file system instead of a
// string.
std::string SmallMap() {
  return ReadWholeFile(VANTREL_TEST_DATA_DIR "/map_file/fuzz_seeds/small_map.json");
}

// The small map with the first `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to) {
  std::string text = SmallMap();
  const size_t at = text.find(from);
  // A piece that is not found fails the test here, since the unchanged map would otherwise be
  // tried in place of the broken one. ASSERT_NE cannot be used in a function that returns a value.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(MapFile, ReadsEveryValueAndWritesTheSameBytes) {
  std::string error;
  const std::optional<MapFile> map = ParseMapFile(SmallMap(), &error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->width, 600);
  EXPECT_EQ(map->font, "DejaVu Sans");
  EXPECT_EQ(map->stub_length, 120);
  // The sizes are asserted before indexing, because reading past the end of a vector is undefined.
  ASSERT_EQ(map->groups.size(), 1u);
  EXPECT_EQ(map->groups[0].title_box, (MapRect{20, 20, 300, 80}));
  ASSERT_EQ(map->nodes.size(), 3u);
  const MapNodeRecord& first = map->nodes[0];
  EXPECT_EQ(first.lines, (std::vector<std::string>{"Orange Tower", "First Floor"}));
  EXPECT_EQ(first.centre, (MapPoint{60, 140}));
  EXPECT_EQ(first.group, 0);
  EXPECT_EQ(first.count, (MapRect{105, 112, 150, 168}));
  EXPECT_TRUE(map->nodes[1].waypoint);
  ASSERT_EQ(map->passages.size(), 2u);
  EXPECT_EQ(map->passages[1].kind, PassageKind::kSunwarp);
  EXPECT_EQ(map->passages[1].path.size(), 3u);
  EXPECT_TRUE(map->passages[1].stub);
  // This holds only while the seed file is laid out exactly as MapFileText writes it, down to the
  // spacing.
  EXPECT_EQ(MapFileText(*map), SmallMap());
}

TEST(MapFile, RefusesAFileOfTheWrongShapeWithTheReason) {
  struct Case {
    std::string text;
    const char* reason;
  };
  // Messages number groups, nodes and passages from 1, while the values in the file are indices
  // from 0. With one group, a node's group may be 0, or -1 for none; with three nodes, a passage's
  // end may be 0 to 2. 18446744073709551615 is the largest unsigned 64-bit number, so it parses as
  // an integer but does not fit a width.
  const Case cases[] = {
      {"", "not JSON"},
      {"[1, 2]", "the map is not an object"},
      {Changed("vantrel map 1", "vantrel map 2"), "not of the format \"vantrel map 1\""},
      {Changed("\"width\":600", "\"width\":0"), "the map's width is 0, not between 1 and 16384"},
      {Changed("\"width\":600", "\"width\":1e3"), "the map's width is not a whole number"},
      {Changed("\"width\":600", "\"width\":18446744073709551615"), "width is out of range"},
      {Changed(",\"stub_length\":120", ""), "the map has no \"stub_length\""},
      {Changed("[10,10,590,200]", "[10,10,590,900]"), "group 1's box is 900, not between 0"},
      {Changed("[10,10,590,200]", "[590,10,10,200]"), "group 1's box is turned over"},
      {Changed("[10,10,590,200]", "[10,10,590]"), "group 1's box is not four numbers"},
      {Changed("\"group\":0", "\"group\":1"), "node 1's group is 1, not between -1 and 0"},
      {Changed("\"waypoint\":true", "\"waypoint\":1"), "node 2's waypoint is not true or false"},
      {Changed("[\"Cellar\"]", "[\"a\",\"b\",\"c\",\"d\",\"e\"]"),
       "node 2's lines has 5 entries, more than 4"},
      {Changed("\"Hub Room\",\"waypoint\"", "\"" + std::string(600, 'x') + "\",\"waypoint\""),
       "node 3's name is too long"},
      {Changed("\"to\":1", "\"to\":3"), "passage 1's to is 3, not between 0 and 2"},
      {Changed("\"to\":1", "\"to\":0"), "passage 1 does not run from a lower node"},
      {Changed("\"walking\"", "\"flying\""), "none of walking, painting, sunwarp and warp"},
      {Changed("[[60,140],[40,300]]", "[[60,140]]"), "passage 1's path has fewer than two points"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case keeps an earlier reason from satisfying a later check.
    std::string error;
    EXPECT_FALSE(ParseMapFile(c.text, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(MapFile, ReadsOnlyAPlainFile) {
  const std::filesystem::path directory = ScratchDirectory("map_file");
  WriteWholeFile(directory / "lingo_map.json", SmallMap());
  std::string error;
  EXPECT_TRUE(ReadMapFile((directory / "lingo_map.json").string(), &error)) << error;
  EXPECT_FALSE(ReadMapFile(directory.string(), &error));
  EXPECT_EQ(error, "it is a directory");
  EXPECT_FALSE(ReadMapFile((directory / "missing.json").string(), &error));
  // An exact match also shows that the new reason replaces the one left from the directory.
  EXPECT_EQ(error, "it cannot be opened");
}
