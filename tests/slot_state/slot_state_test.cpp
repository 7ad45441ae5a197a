// Received items, checked locations and the slot's options, through the same functions the
// connection handlers call and the accessors the views and the reachability computation read.

#include "slot_state/slot_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "tests/support/log_capture.h"
#include "tests/support/slot_accessors.h"

namespace {

using nlohmann::json;

// The slot_data a server sends for a slot with every option at its default.
json DefaultSlotData() {
  // The optional keys, such as "group_doors", "early_color_hallways" and "shuffle_postgame", are
  // left out, since their absence is not logged. The keys given here include those whose absence
  // is, so a test that changes one key sees only that key's log line.
  return {{"shuffle_doors", 0},         {"shuffle_colors", 0},        {"shuffle_paintings", 0},
          {"mastery_achievements", 21}, {"level_2_requirement", 223}, {"location_checks", 0},
          {"victory_condition", 0},     {"sunwarp_access", 0},        {"shuffle_sunwarps", 0}};
}

// Every option read as an int, in the order slot_data lists them.
std::vector<int> AllOptions() {
  // One vector lets a test compare the options at once. The order must match kDefaultOptions,
  // element by element. The location checks and the two mappings are not in it and need checks of
  // their own.
  return {GetDoorShuffle(),
          IsColorShuffle(),
          IsPaintingShuffle(),
          GetMasteryRequirement(),
          GetLevel2Requirement(),
          GetVictoryCondition(),
          IsEarlyColorHallways(),
          IsPilgrimageEnabled(),
          PilgrimageAllowsRoofAccess(),
          PilgrimageAllowsPaintings(),
          GetSunwarpAccess(),
          IsSunwarpShuffle(),
          static_cast<int>(GetDoorOptions().mode),
          GetDoorOptions().grouped,
          IsPostgameShuffled(),
          IsSpeedBoostMode()};
}

// The values that differ from 0 are the mastery requirement 21, the level 2 requirement 223, and
// the 1 near the end, which is the postgame: it counts as shuffled unless slot_data says
// otherwise.
const std::vector<int> kDefaultOptions = {0, 0, 0, 21, 223, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};

std::vector<int64_t> Items(std::initializer_list<int64_t> ids) { return ids; }

// Counts lines, not occurrences, so a line that has the text twice still counts once.
int CountLinesContaining(const LogCapture& capture, const std::string& text) {
  auto lines = capture.Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

class SlotStateTest : public ::testing::Test {
 protected:
  void SetUp() override { GetSlotState().ResetSlotState(); }
};

// What a slot state holds before any connection, and again once emptied for the next one.
TEST(SlotStateBeforeConnection, EverythingAtItsDefault) {
  GetSlotState().ResetSlotState();
  EXPECT_EQ(AllOptions(), kDefaultOptions);
  EXPECT_FALSE(HasItem(444, 0));
  EXPECT_FALSE(IsLocationChecked(1));
  EXPECT_TRUE(GetPaintingMapping().empty());
  EXPECT_TRUE(GetSunwarpMapping().empty());
  // The location checks are not part of AllOptions, so their default is checked through a
  // classification it includes.
  EXPECT_TRUE(IsLocationIncluded(LocationClassification::Standard));
}

TEST_F(SlotStateTest, ItemsAreCountedPerCopyAndRecountedAfterReconnection) {
  LogCapture log;
  SlotState& state = GetSlotState();
  // The two batches share item 444, so its count has to grow across calls: two copies afterwards.
  // Negative ids are counted like any others.
  state.CountReceivedItems(Items({444, 445}));
  state.CountReceivedItems(Items({444, -3}));

  EXPECT_TRUE(HasItem(444, 2));
  EXPECT_FALSE(HasItem(444, 3));
  EXPECT_TRUE(HasItem(445, 1));
  EXPECT_TRUE(HasItem(-3, 1));
  EXPECT_FALSE(HasItem(446, 0)) << "an item never received is absent whatever the quantity";
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Item: 444", "Item: 445", "Item: 444", "Item: -3"}));

  // Room info empties the inventory and the server sends the whole list again.
  state.ClearInventory();
  EXPECT_FALSE(HasItem(444, 1));
  // The same four items come in one batch this time. Had the inventory not been emptied first, 444
  // would now stand at four copies and the check for three would answer true.
  state.CountReceivedItems(Items({444, 445, 444, -3}));
  EXPECT_TRUE(HasItem(444, 2));
  EXPECT_FALSE(HasItem(444, 3));
}

// The list the window shows: each item at its index in the slot's list, the same list again
// after a reconnection leaving it as it was, and a new connection starting it afresh.
TEST_F(SlotStateTest, ReceivedItemsAreListedByTheirIndexInTheSlotsList) {
  SlotState& state = GetSlotState();
  // Taken before any item arrives, to compare with later: the generation stays the same while the
  // list grows and changes when it is emptied.
  const uint64_t generation = GetReceivedItems().generation;
  state.RecordReceivedItems({{444, 7, 2, 0}, {445, -2, 1, 1}});
  state.RecordReceivedItems({{446, -1, 0, 2}});
  // The first number of each entry is the item and the last its index in the slot's list, here 0,
  // 1 and 2.
  const std::vector<ReceivedItem> three = {{444, 7, 2, 0}, {445, -2, 1, 1}, {446, -1, 0, 2}};
  EXPECT_EQ(GetReceivedItems().items, three);
  EXPECT_EQ(GetReceivedItems().total, 3u);
  // The argument is the index to start from, so a reader can fetch only what it has not seen yet.
  // A start beyond the end, as with 5, gives an empty list and no error.
  EXPECT_EQ(GetReceivedItems(2).items, std::vector<ReceivedItem>(three.begin() + 2, three.end()));
  EXPECT_TRUE(GetReceivedItems(5).items.empty());
  EXPECT_TRUE(HasItem(445, 1)) << "counted as well";

  // A reconnection: the inventory starts over, the list does not; the whole list comes again
  // with one more. Entries beyond the end (a hole) and without an index are left out.
  state.ClearInventory();
  // Indexes 0 to 2 are already in the list and are not added twice; only 447 at index 3 is new.
  state.RecordReceivedItems({{444, 7, 2, 0}, {445, -2, 1, 1}, {446, -1, 0, 2}, {447, 9, 3, 3}});
  // The list holds four items, so the next index would be 4. Index 7 would leave a hole and -1 is
  // no index, so the total stays at 4.
  state.RecordReceivedItems({{448, 9, 3, 7}, {449, 9, 3, -1}});
  const ReceivedItemList list = GetReceivedItems();
  EXPECT_EQ(list.generation, generation);
  EXPECT_EQ(list.total, 4u);
  EXPECT_EQ(list.items.back(), (ReceivedItem{447, 9, 3, 3}));
  // Counting goes by what was sent since the inventory was emptied, even for entries the list
  // already had. The 444 sent again therefore counts once, not zero times and not twice.
  EXPECT_TRUE(HasItem(444, 1));
  EXPECT_FALSE(HasItem(444, 2));

  state.SetPlayerNames({{1, "Player"}, {2, "Friend"}});
  EXPECT_EQ(state.Snapshot()->PlayerName(2), "Friend");
  // A slot number without a name gives empty text, so the caller has to choose what to show in its
  // place.
  EXPECT_EQ(state.Snapshot()->PlayerName(3), "");

  state.ResetSlotState();
  // A new generation tells a reader that the indexes it remembers belong to a list that is gone.
  // The total alone would not show that once the new list had grown as long.
  EXPECT_NE(GetReceivedItems().generation, generation);
  EXPECT_EQ(GetReceivedItems().total, 0u);
  EXPECT_EQ(state.Snapshot()->PlayerName(2), "");
}

TEST_F(SlotStateTest, ABatchOfMoreThanAHundredItemsIsLoggedInOneLine) {
  // Both sides of the limit: 100 items are still logged one by one, 101 are put into one line.
  for (int64_t count : {100, 101}) {
    SCOPED_TRACE(count);
    std::vector<int64_t> items;
    // The ids run through 444 to 450 again and again. The 100th item has i = 99, and 99 % 7 is 1,
    // giving 445; the 101st has i = 100, and 100 % 7 is 2, giving 446.
    for (int64_t i = 0; i < count; ++i) items.push_back(444 + i % 7);
    LogCapture log;
    // Emptied in each round so that the count below is that of this batch alone. It adds no line
    // to the log, or the exact comparisons would fail.
    GetSlotState().ClearInventory();
    GetSlotState().CountReceivedItems(items);
    EXPECT_EQ(GetSlotState().Snapshot()->ReceivedItemCount(), count);
    if (count == 100) {
      EXPECT_EQ(log.Lines().size(), 100u);
      EXPECT_EQ(log.Lines().back(), "Item: 445");
    } else {
      EXPECT_EQ(log.Lines(), std::vector<std::string>{"Items: 101 received (first 444, last 446)"});
    }
  }
}

TEST_F(SlotStateTest, CheckedLocationsGrowAndEveryIdIsLogged) {
  LogCapture log;
  GetSlotState().RecordCheckedLocations({5, 7});
  // Location 7 comes a second time: it stays checked and is logged again. 9000000000 does not fit
  // 32 bits, so ids must stay 64 bits wide all the way to the log.
  GetSlotState().RecordCheckedLocations({7, 9000000000});

  EXPECT_TRUE(IsLocationChecked(5));
  EXPECT_TRUE(IsLocationChecked(7));
  EXPECT_FALSE(IsLocationChecked(6));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Location: 5", "Location: 7", "Location: 7",
                                                   "Location: 9000000000"}));
}

TEST_F(SlotStateTest, LocationChecksSelectsOneClassificationBit) {
  struct Case {
    int location_checks;
    int classification;
    bool included;
  };
  // The option n selects the bit 1 << n of the classification. With 1 the bit is 2, so 3 (binary
  // 11) is included and 5 (binary 101) is not; with 2 the bit is 4, so 4 is included and 3 is not.
  // An option outside the known ones, such as 7 or -1, includes nothing, even with all three bits
  // set.
  const Case cases[] = {
      {0, 1, true}, {0, 4, false}, {0, 7, true},  {1, 5, false},  {1, 3, true},
      {2, 4, true}, {2, 3, false}, {7, 7, false}, {-1, 7, false},
  };
  for (const Case& c : cases) {
    json slot_data = DefaultSlotData();
    slot_data["location_checks"] = c.location_checks;
    GetSlotState().ReadSlotOptions(slot_data);
    EXPECT_EQ(IsLocationIncluded(c.classification), c.included)
        << "location_checks " << c.location_checks << ", bits " << c.classification;
  }
}

// One row of the table: a single key changed in otherwise default slot data. The accessor is
// wrapped to return an int, so flags, enumerations and requirements can share one table.
struct OptionCase {
  const char* key;
  std::optional<json> value;  // nullopt: the key is left out of slot_data
  std::function<int()> read;
  int expected;
  bool logged;  // one log line names the key
};

TEST_F(SlotStateTest, EachOptionFollowsItsTypeRules) {
  auto doors = [] { return static_cast<int>(GetDoorShuffle()); };
  auto colors = [] { return static_cast<int>(IsColorShuffle()); };
  auto paintings = [] { return static_cast<int>(IsPaintingShuffle()); };
  auto mastery = [] { return GetMasteryRequirement(); };
  auto level2 = [] { return GetLevel2Requirement(); };
  // The option is seen through what it includes: classification bit 2 is included for
  // "location_checks" 1 and not for the default 0, so the reader gives 1 or 0.
  auto checks = [] { return static_cast<int>(IsLocationIncluded(2)); };
  auto victory = [] { return static_cast<int>(GetVictoryCondition()); };
  auto hallways = [] { return static_cast<int>(IsEarlyColorHallways()); };
  auto pilgrimage = [] { return static_cast<int>(IsPilgrimageEnabled()); };
  auto roof = [] { return static_cast<int>(PilgrimageAllowsRoofAccess()); };
  auto pilgrim_paintings = [] { return static_cast<int>(PilgrimageAllowsPaintings()); };
  auto access = [] { return static_cast<int>(GetSunwarpAccess()); };
  auto sunwarps = [] { return static_cast<int>(IsSunwarpShuffle()); };
  auto postgame = [] { return static_cast<int>(IsPostgameShuffled()); };
  auto speed_boost = [] { return static_cast<int>(IsSpeedBoostMode()); };

  // A logged row is one where the value could not be used and the default took its place. Numbers
  // too large for an int, such as 5000000000, belong there too. A usable but unexpected number
  // does not: 2 for a flag is simply false, and 1.5 is cut to 1 and so is true. A null counts as
  // present, which is why it is logged for "speed_boost_mode" while the absent key is not.
  const OptionCase cases[] = {
      // Enumerations: numbers only, stored as they come, floating point truncated toward zero.
      {"shuffle_doors", 2, doors, 2, false},
      {"shuffle_doors", 7, doors, 7, false},
      {"shuffle_doors", 2.9, doors, 2, false},
      {"shuffle_doors", -1.7, doors, -1, false},
      {"shuffle_doors", true, doors, 0, true},
      {"shuffle_doors", "1", doors, 0, true},
      {"shuffle_doors", nullptr, doors, 0, true},
      {"shuffle_doors", 1e20, doors, 0, true},
      {"shuffle_doors", 5000000000LL, doors, 0, true},
      {"shuffle_doors", std::nullopt, doors, 0, true},
      {"location_checks", 1, checks, 1, false},
      {"location_checks", true, checks, 0, true},
      {"victory_condition", 3, victory, 3, false},
      {"victory_condition", 1.2, victory, 1, false},
      {"sunwarp_access", 4, access, 4, false},
      {"sunwarp_access", 9, access, 9, false},
      {"sunwarp_access", false, access, 0, true},
      // Flags: true exactly when the value is 1; a JSON boolean counts as 1 or 0.
      {"shuffle_colors", 1, colors, 1, false},
      {"shuffle_colors", 2, colors, 0, false},
      {"shuffle_colors", true, colors, 1, false},
      {"shuffle_colors", 1.5, colors, 1, false},
      {"shuffle_colors", "1", colors, 0, true},
      {"shuffle_colors", std::nullopt, colors, 0, true},
      {"shuffle_paintings", 1u, paintings, 1, false},
      {"shuffle_paintings", json::array({1}), paintings, 0, true},
      {"shuffle_sunwarps", 1, sunwarps, 1, false},
      {"shuffle_sunwarps", std::nullopt, sunwarps, 0, true},
      // The four optional flags: absent means false, silently.
      {"early_color_hallways", std::nullopt, hallways, 0, false},
      {"early_color_hallways", 1, hallways, 1, false},
      {"early_color_hallways", 2, hallways, 0, false},
      {"early_color_hallways", true, hallways, 1, false},
      {"early_color_hallways", "1", hallways, 0, true},
      {"enable_pilgrimage", 1, pilgrimage, 1, false},
      {"pilgrimage_allows_roof_access", 1, roof, 1, false},
      {"pilgrimage_allows_paintings", true, pilgrim_paintings, 1, false},
      // Newer slot data: read only when present. Older slot data keeps the postgame.
      {"shuffle_postgame", std::nullopt, postgame, 1, false},
      {"shuffle_postgame", 0, postgame, 0, false},
      {"shuffle_postgame", true, postgame, 1, false},
      {"shuffle_postgame", "1", postgame, 0, true},
      {"speed_boost_mode", std::nullopt, speed_boost, 0, false},
      {"speed_boost_mode", 1, speed_boost, 1, false},
      {"speed_boost_mode", nullptr, speed_boost, 0, true},
      // The two requirements: numbers or booleans; 21 and 223 when unusable.
      {"mastery_achievements", 5, mastery, 5, false},
      {"mastery_achievements", true, mastery, 1, false},
      {"mastery_achievements", 7.9, mastery, 7, false},
      {"mastery_achievements", std::nullopt, mastery, 21, true},
      {"mastery_achievements", json::object(), mastery, 21, true},
      {"level_2_requirement", 100, level2, 100, false},
      {"level_2_requirement", false, level2, 0, false},
      {"level_2_requirement", std::nullopt, level2, 223, true},
  };

  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? c.value->dump() : "(absent)"));
    // Keeps the value of the row before out of this one, so a default read below is the option's
    // own and not a leftover.
    GetSlotState().ResetSlotState();
    json slot_data = DefaultSlotData();
    if (c.value) {
      slot_data[c.key] = *c.value;
    } else {
      // The key has to be removed, because setting it to null would leave it present, and the
      // optional flags treat the two differently.
      slot_data.erase(c.key);
    }
    LogCapture log;
    GetSlotState().ReadSlotOptions(slot_data);
    EXPECT_EQ(c.read(), c.expected);
    // The first count covers the complaints about any key, the second only this one. Both being 1
    // means that the changed key was reported and no other was.
    EXPECT_EQ(CountLinesContaining(log, "Slot data"), c.logged ? 1 : 0);
    EXPECT_EQ(CountLinesContaining(log, std::string("\"") + c.key + "\""), c.logged ? 1 : 0);
  }
}

TEST_F(SlotStateTest, UnusableValueReplacesAnEarlierSlotsOption) {
  json slot_data = DefaultSlotData();
  slot_data["shuffle_doors"] = 2;
  slot_data["mastery_achievements"] = 3;
  GetSlotState().ReadSlotOptions(slot_data);
  // The second read is made without a reset in between. A value of the wrong type and a key that
  // is gone must both lead to the default, not to the 2 and 3 of the read before.
  slot_data["shuffle_doors"] = "complex";
  slot_data.erase("mastery_achievements");
  GetSlotState().ReadSlotOptions(slot_data);
  EXPECT_EQ(GetDoorShuffle(), kDoorShuffleNone);
  EXPECT_EQ(GetMasteryRequirement(), 21);
}

TEST_F(SlotStateTest, SlotDataThatIsNotAnObjectLeavesEveryOptionAtItsDefault) {
  // Each option here differs from its default, so any one that a later read failed to restore
  // would show in AllOptions.
  json changed = {{"shuffle_doors", 2},
                  {"shuffle_colors", 1},
                  {"shuffle_paintings", 1},
                  {"mastery_achievements", 3},
                  {"level_2_requirement", 4},
                  {"location_checks", 2},
                  {"victory_condition", 3},
                  {"early_color_hallways", 1},
                  {"enable_pilgrimage", 1},
                  {"pilgrimage_allows_roof_access", 1},
                  {"pilgrimage_allows_paintings", 1},
                  {"sunwarp_access", 3},
                  {"shuffle_sunwarps", 1},
                  {"group_doors", 1},
                  {"shuffle_postgame", 0},
                  {"speed_boost_mode", 1}};
  for (const json& slot_data : {json::array({1, 2}), json(nullptr), json("slot"), json(5)}) {
    SCOPED_TRACE(slot_data.dump());
    GetSlotState().ReadSlotOptions(changed);
    // Makes sure that there is something to restore; otherwise the comparison after the second
    // read would pass without proving anything.
    ASSERT_NE(AllOptions(), kDefaultOptions);
    LogCapture log;
    GetSlotState().ReadSlotOptions(slot_data);
    EXPECT_EQ(AllOptions(), kDefaultOptions);
    // The data is refused as a whole with one such line, whichever kind of JSON value it is.
    EXPECT_EQ(CountLinesContaining(log, "Slot data is not a JSON object"), 1);
  }
}

TEST_F(SlotStateTest, DoorOptionOfEitherFormatIsNormalised) {
  struct Case {
    json shuffle_doors;
    std::optional<json> group_doors;  // nullopt: older slot data, without the key
    DoorMode mode;
    bool grouped;
    bool logged;
  };
  using enum DoorMode;
  // Whether "group_doors" is there decides what "shuffle_doors" means. Without it, 1 is grouped
  // doors and any higher number single doors. With it, 1 is panels, any higher number is doors,
  // and the grouping comes from "group_doors". A 0 is no shuffle in both, and is then never
  // grouped.
  const Case cases[] = {
      {0, std::nullopt, None, false, false},
      {1, std::nullopt, Doors, true, false},
      {2, std::nullopt, Doors, false, false},
      {7, std::nullopt, Doors, false, false},
      {0, 1, None, false, false},
      {1, 0, Panels, false, false},
      {1, 1, Panels, true, false},
      {1, true, Panels, true, false},
      {2, 0, Doors, false, false},
      {2, 1, Doors, true, false},
      {9, 1, Doors, true, false},
      // Present but unusable: still the newer meaning of "shuffle_doors", ungrouped.
      {1, "1", Panels, false, true},
      {"1", 1, None, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shuffle_doors " + c.shuffle_doors.dump() + ", group_doors " +
                 (c.group_doors ? c.group_doors->dump() : "(absent)"));
    json slot_data = DefaultSlotData();
    slot_data["shuffle_doors"] = c.shuffle_doors;
    // The key is added only when the row has a value, since even an unusable one switches to the
    // newer meaning.
    if (c.group_doors) slot_data["group_doors"] = *c.group_doors;
    LogCapture log;
    GetSlotState().ReadSlotOptions(slot_data);
    EXPECT_EQ(GetDoorOptions(), (DoorOptions{c.mode, c.grouped}));
    EXPECT_EQ(CountLinesContaining(log, "Slot data"), c.logged ? 1 : 0);
  }
}

// What a real server sent for two games of today's format.
TEST_F(SlotStateTest, RealSlotDataOfTheNewerFormat) {
  struct Sample {
    const char* name;
    DoorOptions doors;
  };
  // One sample for each mode, so that both meanings of the newer "shuffle_doors" are met with data
  // a server really sent.
  for (const Sample& sample : {Sample{"today_panels_grouped", {DoorMode::Panels, true}},
                               Sample{"today_doors", {DoorMode::Doors, false}}}) {
    SCOPED_TRACE(sample.name);
    const std::string path =
        std::string(VANTREL_REAL_GAMEDATA_2025_DIR "/samples/") + sample.name + "/slot_data.json";
    std::ifstream in(path);
    // Without the samples the test is skipped, not failed. The skip leaves the whole test, so the
    // second sample is not tried once the first cannot be opened.
    if (!in) GTEST_SKIP() << "no sample in " << path;
    LogCapture log;
    GetSlotState().ReadSlotOptions(json::parse(in));
    EXPECT_EQ(GetDoorOptions(), sample.doors);
    EXPECT_TRUE(IsColorShuffle());
    EXPECT_FALSE(IsPostgameShuffled());
    EXPECT_FALSE(IsSpeedBoostMode());
    EXPECT_FALSE(IsPilgrimageEnabled());
    // Read on its own: paintings are allowed although the pilgrimage itself is off in these games.
    EXPECT_TRUE(PilgrimageAllowsPaintings());
    EXPECT_EQ(GetMasteryRequirement(), 21);
    // No complaint at all means that each option the reader looks for was there in a form it
    // accepts, or was one that may be left out.
    EXPECT_EQ(CountLinesContaining(log, "Slot data"), 0);
  }
}

TEST_F(SlotStateTest, PaintingMapping) {
  struct Case {
    const char* name;
    int shuffle;
    json mapping;
    std::map<std::string, std::string> expected;
    int log_lines;
  };
  // A mapping is used only while the shuffle is on; when it is off, the mapping is ignored without
  // a word. Bad entries are dropped one by one with a line each, so 5 and null make two lines and
  // "a" stays. A mapping that is no object gives one line and nothing else.
  const Case cases[] = {
      {"mapped", 1, {{"a", "b"}, {"c", "d"}}, {{"a", "b"}, {"c", "d"}}, 0},
      {"shuffle off", 0, {{"a", "b"}}, {}, 0},
      {"entry of another type skipped", 1, {{"a", "b"}, {"c", 5}, {"e", nullptr}}, {{"a", "b"}}, 2},
      {"not an object", 1, json::array({"a", "b"}), {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetSlotState().ResetSlotState();
    json slot_data = DefaultSlotData();
    slot_data["shuffle_paintings"] = c.shuffle;
    slot_data["painting_entrance_to_exit"] = c.mapping;
    LogCapture log;
    GetSlotState().ReadSlotOptions(slot_data);
    EXPECT_EQ(GetPaintingMapping(), c.expected);
    EXPECT_EQ(CountLinesContaining(log, "\"painting_entrance_to_exit\""), c.log_lines);
  }
}

TEST_F(SlotStateTest, SunwarpPermutationPairsEntrancesWithExits) {
  json slot_data = DefaultSlotData();
  slot_data["shuffle_sunwarps"] = 1;
  // Places 0 to 5 are the entrances for one to six dots, and place i + 6 holds the exit of
  // entrance i. The first place holds 3 and the seventh 9, so sunwarp 3 is the entrance with 1 dot
  // and leads to 9; the next pair is 1 with 2 dots, leading to 6.
  slot_data["sunwarp_permutation"] = {3, 1, 4, 0, 5, 2, 9, 6, 11, 7, 10, 8};
  GetSlotState().ReadSlotOptions(slot_data);

  std::map<int, std::pair<int, int>> mapping;
  // Copied into plain pairs, which can be compared with the expected map and printed when they
  // differ.
  for (const auto& [entrance, pair] : GetSunwarpMapping()) {
    mapping[entrance] = {pair.dots, pair.exit_index};
  }
  EXPECT_EQ(mapping,
            (std::map<int, std::pair<int, int>>{
                {3, {1, 9}}, {1, {2, 6}}, {4, {3, 11}}, {0, {4, 7}}, {5, {5, 10}}, {2, {6, 8}}}));

  GetSlotState().ResetSlotState();
  slot_data["shuffle_sunwarps"] = 0;
  GetSlotState().ReadSlotOptions(slot_data);
  EXPECT_TRUE(GetSunwarpMapping().empty()) << "a permutation while the shuffle is off is ignored";
}

TEST_F(SlotStateTest, SunwarpPermutationThatIsNotTwelveIntsLeavesNoMapping) {
  const json valid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // One case for each rule: eleven entries, thirteen entries, a text among the numbers, a number
  // that does not fit an int, an object, and a text that only looks like a list. A single bad
  // entry spoils the whole permutation, unlike the painting mapping, where the others are kept.
  const json invalid[] = {
      json::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
      json::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}),
      json::array({0, 1, 2, 3, 4, "5", 6, 7, 8, 9, 10, 11}),
      json::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1e20}),
      json::object({{"0", 6}}),
      json("0,1,2,3,4,5,6,7,8,9,10,11"),
  };
  for (const json& permutation : invalid) {
    SCOPED_TRACE(permutation.dump());
    json slot_data = DefaultSlotData();
    slot_data["shuffle_sunwarps"] = 1;
    slot_data["sunwarp_permutation"] = valid;
    GetSlotState().ReadSlotOptions(slot_data);
    // The valid permutation comes first and there is no reset before the second read, so the six
    // pairs must be removed by the bad value itself. Keeping them would show one slot the sunwarps
    // of another.
    ASSERT_EQ(GetSunwarpMapping().size(), 6u);

    slot_data["sunwarp_permutation"] = permutation;
    LogCapture log;
    GetSlotState().ReadSlotOptions(slot_data);
    EXPECT_TRUE(GetSunwarpMapping().empty());
    EXPECT_EQ(CountLinesContaining(log, "\"sunwarp_permutation\""), 1);
  }
}

TEST_F(SlotStateTest, ConnectRestoresTheDefaults) {
  json slot_data = DefaultSlotData();
  // Fills options, both mappings, items and checked locations, each with something that is not its
  // default, so that the reset has to clear every one of them.
  slot_data["shuffle_doors"] = 1;
  slot_data["level_2_requirement"] = 5;
  slot_data["shuffle_paintings"] = 1;
  slot_data["painting_entrance_to_exit"] = {{"a", "b"}};
  slot_data["shuffle_sunwarps"] = 1;
  slot_data["sunwarp_permutation"] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  SlotState& state = GetSlotState();
  state.ReadSlotOptions(slot_data);
  state.CountReceivedItems(Items({444}));
  state.RecordCheckedLocations({5});

  state.ResetSlotState();
  EXPECT_EQ(AllOptions(), kDefaultOptions);
  EXPECT_FALSE(HasItem(444, 1));
  EXPECT_FALSE(IsLocationChecked(5));
  EXPECT_TRUE(GetPaintingMapping().empty());
  EXPECT_TRUE(GetSunwarpMapping().empty());
}

}  // namespace
