// The watched data-storage keys and the values stored from Retrieved and SetReply packets.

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

// GetSlotState() hands every test the same object, so values, prefix and items stored by one test
// would reach the next. SetUp therefore empties it and sets prefix and victory key again, while
// the tracked keys are built once for the suite.
class DataStorageTest : public ::testing::Test {
 protected:
  // The directory has to be set before BuildTrackedKeys, because the achievements and hunt
  // locations in those keys are the ones of this small world. Once a suite is enough:
  // ResetSlotState leaves the tracked keys in place, as the last test here checks.
  static void SetUpTestSuite() {
    SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/connection/world");
    GetSlotState().BuildTrackedKeys();
  }
  static void TearDownTestSuite() { SetGameDataDirectory(""); }

  // As a slot connection to slot 3 of team 0 leaves it.
  void SetUp() override {
    SlotState& state = GetSlotState();
    state.ResetSlotState();
    // The prefix comes before the key list, since the list made on the next line carries the
    // prefix in front of each tracked key.
    state.SetDataStoragePrefix(3);
    // Team first, then slot: 0 and 3 give the victory key "_read_client_status_0_3", the one
    // HasReachedGoal looks under.
    state.SetVictoryKeyAndMakeKeyList(0, 3);
  }
};

TEST_F(DataStorageTest, KeysFollowTheAchievementsThenEveryAreaLocation) {
  // Tracked keys are kept bare, without any slot in them, so the same five serve whichever slot
  // connects.
  EXPECT_EQ(GetSlotState().GetTrackedKeys(),
            (std::vector<std::string>{"Achievement|The Welcome", "Achievement|The Second",
                                      "Hunt|100", "Hunt|101", "Hunt|102"}));
  // The returned list is the tracked keys with "Lingo_3_" put in front, then the victory key at
  // the end. That last key gets no prefix; its team and slot come from the arguments.
  EXPECT_EQ(
      GetSlotState().SetVictoryKeyAndMakeKeyList(0, 3),
      (std::vector<std::string>{"Lingo_3_Achievement|The Welcome", "Lingo_3_Achievement|The Second",
                                "Lingo_3_Hunt|100", "Lingo_3_Hunt|101", "Lingo_3_Hunt|102",
                                "_read_client_status_0_3"}));
  GetSlotState().SetDataStoragePrefix(12);
  // Team 4 and slot 12 differ from SetUp's 0 and 3, so a key left over from the earlier call would
  // show here.
  EXPECT_EQ(GetSlotState().SetVictoryKeyAndMakeKeyList(4, 12).back(), "_read_client_status_4_12");
  EXPECT_EQ(GetSlotState().GetDataStoragePrefix(), "Lingo_12_");
}

TEST_F(DataStorageTest, StoreRuleForEachKindOfValue) {
  struct Case {
    json value;
    const char* log_line;  // nullptr: nothing logged
    bool goal_reached;     // HasReachedGoal afterwards, with 30 stored before
  };
  const std::string key = "_read_client_status_0_3";
  // Numbers are cut toward zero before they are stored: 30.7 becomes 30 and reaches the goal,
  // -30.7 becomes -30 and does not. A bool is stored as a bool, so true replaces the 30 and the
  // goal is lost. 1e20 does not fit, so it is logged and the earlier 30 stays.
  const Case cases[] = {
      {30, "Data storage _read_client_status_0_3 retrieved as 30", true},
      {20, "Data storage _read_client_status_0_3 retrieved as 20", false},
      {30.7, "Data storage _read_client_status_0_3 retrieved as 30", true},
      {-30.7, "Data storage _read_client_status_0_3 retrieved as -30", false},
      {30u, "Data storage _read_client_status_0_3 retrieved as 30", true},
      {true, "Data storage _read_client_status_0_3 retrieved as true", false},
      {1e20, "Data storage _read_client_status_0_3 retrieved as 1e+20, out of range; ignored",
       true},
      // Values that are neither bool nor number keep the earlier 30 and say nothing.
      {nullptr, nullptr, true},
      {"20", nullptr, true},
      {json::array({20}), nullptr, true},
      {json::object({{"status", 20}}), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // The 30 stored first makes an ignored value visible: the goal stays reached, while a stored
    // 20 or true ends it. It is stored before the capture begins, so its own log line is not
    // counted.
    GetSlotState().StoreDataStorageValue(key, 30);
    LogCapture log;
    GetSlotState().StoreDataStorageValue(key, c.value);
    EXPECT_EQ(HasReachedGoal(), c.goal_reached);
    // The whole log is compared, so a row without a log line demands that nothing at all was
    // logged.
    std::vector<std::string> expected;
    if (c.log_line) expected.push_back(c.log_line);
    EXPECT_EQ(log.Lines(), expected);
  }
}

TEST_F(DataStorageTest, AchievementsAndHuntPanelsFromRetrievedThenSetReply) {
  // Keys with no stored value answer false, so the true answers further down must come from the
  // values stored in between.
  EXPECT_FALSE(HasAchievement("The Welcome"));
  EXPECT_FALSE(IsHuntPanelSolved(101));
  EXPECT_FALSE(HasReachedGoal());

  LogCapture log;
  // Five values go in and four lines come out: the null for "The Second" is neither stored nor
  // logged, and that achievement then reads as not reached. False is a real value and is logged.
  GetSlotState().StoreRetrievedValues({{"Lingo_3_Achievement|The Welcome", true},
                                       {"Lingo_3_Achievement|The Second", nullptr},
                                       {"Lingo_3_Hunt|101", true},
                                       {"Lingo_3_Hunt|102", false},
                                       {"_read_client_status_0_3", 30}});
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "Data storage Lingo_3_Achievement|The Welcome retrieved as true",
                             "Data storage Lingo_3_Hunt|101 retrieved as true",
                             "Data storage Lingo_3_Hunt|102 retrieved as false",
                             "Data storage _read_client_status_0_3 retrieved as 30"}));
  EXPECT_TRUE(HasAchievement("The Welcome"));
  EXPECT_FALSE(HasAchievement("The Second"));
  EXPECT_TRUE(IsHuntPanelSolved(101));
  EXPECT_FALSE(IsHuntPanelSolved(102));
  EXPECT_TRUE(HasReachedGoal());

  // A single later value replaces the stored one in both directions, so an achievement can go back
  // from true to false.
  GetSlotState().StoreDataStorageValue("Lingo_3_Achievement|The Welcome", false);
  EXPECT_FALSE(HasAchievement("The Welcome"));

  // Another slot's prefix sees none of these values.
  GetSlotState().SetDataStoragePrefix(4);
  // Panel 101 was true under "Lingo_3_Hunt|101". The accessor builds its key from the current
  // prefix, so it now looks under "Lingo_4_Hunt|101" and finds nothing.
  EXPECT_FALSE(IsHuntPanelSolved(101));
}

TEST_F(DataStorageTest, AValueOfTheOtherKindAnswersFalse) {
  // Nothing is converted between kinds on reading: the numbers 1 and 1.0 are not true for an
  // achievement or a panel, and true is not the number 30 for the goal.
  GetSlotState().StoreRetrievedValues({{"Lingo_3_Achievement|The Welcome", 1},
                                       {"Lingo_3_Hunt|101", 1.0},
                                       {"_read_client_status_0_3", true}});
  EXPECT_FALSE(HasAchievement("The Welcome"));
  EXPECT_FALSE(IsHuntPanelSolved(101));
  EXPECT_FALSE(HasReachedGoal());
}

TEST_F(DataStorageTest, ConnectEmptiesTheValuesButKeepsPrefixAndTrackedKeys) {
  GetSlotState().StoreRetrievedValues(
      {{"Lingo_3_Achievement|The Welcome", true}, {"_read_client_status_0_3", 30}});
  GetSlotState().ResetSlotState();
  EXPECT_FALSE(HasAchievement("The Welcome"));
  EXPECT_FALSE(HasReachedGoal());
  EXPECT_EQ(GetSlotState().GetDataStoragePrefix(), "Lingo_3_");
  // The five are the two achievements and the three hunt locations. They come from the world and
  // not from the connection, so a reset that dropped them would leave the next connection without
  // keys to watch.
  EXPECT_EQ(GetSlotState().GetTrackedKeys().size(), 5u);
}

}  // namespace
