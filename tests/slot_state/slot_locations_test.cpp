// The slot's own locations as a Connected names them, and the fresh start when another game
// runs behind the same address.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/support/log_capture.h"
#include "tests/support/slot_accessors.h"

namespace {

using nlohmann::json;

// The small world of tests/connection/world: area locations 100, 101 and 102.
class SlotLocationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/connection/world"); }
  static void TearDownTestSuite() { SetGameDataDirectory(""); }
  // The world is loaded once for the suite, but the slot state is shared by the tests, so each
  // must begin without the locations and options of the one before.
  void SetUp() override { GetSlotState().ResetSlotState(); }
};

// The capture also holds the lines logged for other reasons, such as one for each recorded
// location, so only those about unknown ids are picked out.
std::vector<std::string> UnknownLines(const LogCapture& log) {
  std::vector<std::string> found;
  for (const std::string& line : log.Lines()) {
    if (line.find("the world does not know") != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST_F(SlotLocationsTest, TheServersListReplacesTheLocationChecksAndTheCheckedSet) {
  SlotState& state = GetSlotState();
  EXPECT_FALSE(HasSlotLocationList());
  // Without a list from the server, the classification given by the caller decides. The default
  // location checks include Standard and not AllPanels.
  EXPECT_TRUE(IsSlotLocation(101, LocationClassification::Standard)) << "the location checks";
  EXPECT_FALSE(IsSlotLocation(101, LocationClassification::AllPanels));

  state.RecordCheckedLocations({100, 101});
  LogCapture log;
  // The second argument holds the checked locations. Both lists together make the slot's own,
  // sorted and without repeats: 100, 102, 998 and 999, with 102 sent twice and kept once.
  state.ReadConnectedLocations({100, 999}, {102, 998, 102});
  EXPECT_TRUE(HasSlotLocationList());
  EXPECT_EQ(state.Snapshot()->SlotLocations(), (std::vector<int64_t>{100, 102, 998, 999}));
  // With a list, only membership counts: 102 is the slot's in spite of its AllPanels
  // classification, and 101 is not in spite of Standard.
  EXPECT_TRUE(IsSlotLocation(102, LocationClassification::AllPanels));
  EXPECT_FALSE(IsSlotLocation(101, LocationClassification::Standard));
  // A reconnect's Connected has the final word on checks, also on fewer of them.
  EXPECT_FALSE(IsLocationChecked(100));
  EXPECT_FALSE(IsLocationChecked(101));
  EXPECT_TRUE(IsLocationChecked(102));
  // An id the world does not know is still kept and counted as checked; being unknown only leads
  // to the log line.
  EXPECT_TRUE(IsLocationChecked(998));
  // RoomUpdates still add.
  state.RecordCheckedLocations({100});
  EXPECT_TRUE(IsLocationChecked(100));

  // Unknown ids are logged once each, however often the server names them.
  state.ReadConnectedLocations({999, 997}, {});
  // The first line has 998 and 999 in rising order and leaves out 100 and 102, which the world
  // knows. In the second call 999 has been reported already, so 997 stands alone.
  EXPECT_EQ(UnknownLines(log),
            (std::vector<std::string>{
                "The server names 2 location(s) of the slot that the world does not know: 998 999",
                "The server names 1 location(s) of the slot that the world does not know: 997"}));
  // The second call brought an empty checked list, which also removes the 100 added by a room
  // update in between.
  EXPECT_FALSE(IsLocationChecked(100));

  state.ResetSlotState();
  EXPECT_FALSE(HasSlotLocationList());
  EXPECT_TRUE(state.Snapshot()->SlotLocations().empty());
  EXPECT_TRUE(IsSlotLocation(101, LocationClassification::Standard));
}

TEST_F(SlotLocationsTest, ManyUnknownIdsMakeOneShortLine) {
  std::vector<int64_t> unknown;
  // Ids 5000 to 5099 make 100 unknown ones. The line names the first 20, up to 5019, and counts
  // the other 80, so a long list cannot flood the log.
  for (int64_t id = 5000; id < 5100; ++id) unknown.push_back(id);
  LogCapture log;
  GetSlotState().ReadConnectedLocations(unknown, {100});
  std::vector<std::string> lines = UnknownLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("The server names 100 location(s)")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" 5019 and 80 more")) << lines[0];
}

TEST_F(SlotLocationsTest, AnotherSeedStartsTheWholeSlotStateAfresh) {
  SlotState& state = GetSlotState();
  // Puts something into each part of the state: options, data storage, items and locations. The
  // checks after StartRoom can then tell which parts were kept.
  auto fill = [&] {
    json slot_data = {{"shuffle_doors", 2}, {"location_checks", 1}};
    state.ReadSlotOptions(slot_data);
    state.SetDataStoragePrefix(1);
    state.SetVictoryKeyAndMakeKeyList(0, 1);
    state.StoreDataStorageValue("Lingo_1_Achievement|The Welcome", true);
    state.CountReceivedItems({444});
    state.ReadConnectedLocations({100}, {101});
  };
  EXPECT_FALSE(HasSlot()) << "no slot_data read yet: only default options";
  fill();
  EXPECT_TRUE(HasSlot());
  // StartRoom returns whether the whole state was dropped. With no game set there is no seed to
  // differ from, so it answers false, and only the inventory is emptied because the server sends
  // the items again.
  EXPECT_FALSE(state.StartRoom("seed-a")) << "no game accepted yet: only the items start over";
  EXPECT_FALSE(HasItem(444, 1));
  EXPECT_TRUE(IsLocationChecked(101));

  // From here on there is a seed to compare with. The state is filled again because the call above
  // emptied the items.
  state.SetGame({"0.6.2", "seed-a", "Player", 1});
  fill();
  EXPECT_FALSE(state.StartRoom("seed-a")) << "the same game";
  EXPECT_FALSE(HasItem(444, 1));
  EXPECT_TRUE(IsLocationChecked(101));
  EXPECT_TRUE(HasAchievement("The Welcome"));
  EXPECT_EQ(state.Snapshot()->Game().seed_name, "seed-a");

  fill();
  // A different seed means another game, so checks and achievements of the old one must not be
  // shown for it. The game itself is dropped as well: its seed name is empty afterwards and not
  // "seed-b".
  EXPECT_TRUE(state.StartRoom("seed-b"));
  EXPECT_FALSE(HasItem(444, 1));
  EXPECT_FALSE(IsLocationChecked(101));
  EXPECT_FALSE(HasAchievement("The Welcome"));
  EXPECT_FALSE(HasReachedGoal());
  EXPECT_EQ(GetDoorShuffle(), kDoorShuffleNone);
  EXPECT_FALSE(HasSlotLocationList());
  EXPECT_FALSE(HasSlot()) << "the defaults are no slot's";
  EXPECT_EQ(state.Snapshot()->Game().seed_name, "");
}

}  // namespace
