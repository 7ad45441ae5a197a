// The reachability computation on small worlds of our own, one table of slot states per world:
// each row gives the slot options and received items and every location that must be reachable.

#include "tests/reachability/reachability_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "reachability/item_trials.h"
#include "reachability/reachability.h"
#include "reachability/reachability_calculator.h"
#include "slot_state/slot_state.h"
#include "tests/support/log_capture.h"

namespace {

using nlohmann::json;
using Names = std::set<std::string>;

// One line of a world's table: the slot options and items that go in, and the short names that
// must come out. The tests build rows from a few base sets and pass them to CheckRows, which sets
// the process-wide slot state for each and runs the whole computation. Two later tests build a
// ReachabilityCalculator themselves, because they ask about single rooms, doors and panels that
// the set of names cannot show.
struct Row {
  const char* name;
  json options;
  // Item ids as received, so a repeated id counts as another copy: {160, 160} is the second step
  // of a progressive item, {160} only the first.
  std::vector<int64_t> items;
  // The complete expected set, not just the names a row is about. A new location in a fixture
  // world therefore has to be added to the rows that reach it.
  Names reachable;
};

// Loads the world once and then sets the slot state afresh for each row. SetSlotState resets
// before it applies the options and items, so no row inherits anything from the one above and rows
// can be reordered or removed freely.
void CheckRows(const std::string& fixture, const std::vector<Row>& rows) {
  LoadFixtureWorld(fixture);
  for (const Row& row : rows) {
    SCOPED_TRACE(fixture + ": " + row.name);
    SetSlotState(row.options, row.items);
    // Compares whole sets, so a location that is wrongly in reach fails the row just as a missing
    // one does. EXPECT rather than ASSERT lets the remaining rows still run.
    EXPECT_EQ(ComputeReachableNames(), row.reachable);
  }
}

// Takes the base set by value, so the caller's set stays as it was. Additions come first and
// removals last: a name in both lists ends up absent. Removing a name that is not there does
// nothing, so a misspelled removal goes unnoticed here and shows only when the row's comparison
// fails.
Names With(Names names, const Names& added, const Names& removed = {}) {
  names.insert(added.begin(), added.end());
  for (const std::string& name : removed) names.erase(name);
  return names;
}

// The name is qualified as "Room - PANEL", unlike the short names in the tables. Looking it up
// with at() makes an unknown name an error rather than an id the test would go on with.
int PanelId(const std::string& qualified_name) {
  return GetWorldData().panel_ids_by_name.at(qualified_name);
}

// A default-constructed result must already answer queries: false for a plausible id and for a
// negative one alike, and no inputs to build trials from.
TEST(ReachabilityBeforeComputing, EveryLocationReadsUnreachable) {
  const ReachabilityResult nothing;
  EXPECT_FALSE(nothing.IsLocationReachable(1));
  EXPECT_FALSE(nothing.IsLocationReachable(-1));
  EXPECT_FALSE(nothing.inputs()) << "nothing to explain";
}

TEST(Reachability, EachOptionActsOnTheWorld) {
  // Every door of Starting Room opens by HI without door shuffle; the Sun Painting doors need
  // their items while pilgrimage is off. Far Side's door opens by HI as well, although Far Side
  // itself is out of reach.
  const Names doors_open = {"HI",       "RED",      "PURPLE", "BEHIND",  "PLAIN",  "GROUP", "SKIP",
                            "STEP ONE", "STEP TWO", "HUB",    "GALLERY", "STATIC", "BEYOND"};
  // What remains when door shuffle is on and no item has arrived: doors_open without BEHIND,
  // PLAIN, GROUP, STEP ONE, STEP TWO and BEYOND. A new door in this world normally means a change
  // to both sets.
  const Names doors_shut = {"HI", "RED", "PURPLE", "SKIP", "HUB", "GALLERY", "STATIC"};
  // Shared by three rows so that only the options differ. With painting shuffle both targets come
  // in reach; with door shuffle 2 as well only TARGET does, since the locked painting still waits
  // for its door; with painting shuffle off the mapping changes nothing.
  const json painting_mapping = {{"start_painting", "target_painting"},
                                 {"locked_painting", "locked_target_painting"}};
  // Neighboring rows often differ in one input, which shows what that input does. Item 101 alone
  // opens nothing at door shuffle 1, where the grouped door listens to group item 150, but opens
  // GROUP at door shuffle 2, where 150 does nothing. Item 103 opens STEP TWO without STEP ONE, so
  // the steps of a progressive item do not depend on each other when their own items arrive.
  CheckRows(
      "options",
      {
          {"door shuffle 0", {}, {}, doors_open},
          {"door shuffle 1, no items", {{"shuffle_doors", 1}}, {}, doors_shut},
          {"door shuffle 1: group item and own item",
           {{"shuffle_doors", 1}},
           {150, 100},
           With(doors_shut, {"PLAIN", "GROUP", "BEHIND"})},
          {"door shuffle 1: a grouped door ignores its own item",
           {{"shuffle_doors", 1}},
           {101},
           doors_shut},
          {"door shuffle 2: groups play no part", {{"shuffle_doors", 2}}, {150}, doors_shut},
          {"door shuffle 2: own item", {{"shuffle_doors", 2}}, {101}, With(doors_shut, {"GROUP"})},
          {"door shuffle 9 acts as 2", {{"shuffle_doors", 9}}, {101}, With(doors_shut, {"GROUP"})},
          {"door shuffle 2: a door of a room out of reach, by its item",
           {{"shuffle_doors", 2}},
           {104},
           With(doors_shut, {"BEYOND"})},
          {"progressive item, one copy",
           {{"shuffle_doors", 2}},
           {160},
           With(doors_shut, {"STEP ONE"})},
          {"progressive item, two copies",
           {{"shuffle_doors", 2}},
           {160, 160},
           With(doors_shut, {"STEP ONE", "STEP TWO"})},
          {"the second door's own item",
           {{"shuffle_doors", 2}},
           {103},
           With(doors_shut, {"STEP TWO"})},
          {"color shuffle, no colors",
           {{"shuffle_colors", 1}},
           {},
           With(doors_open, {}, {"RED", "PURPLE"})},
          {"color shuffle, red", {{"shuffle_colors", 1}}, {200}, With(doors_open, {}, {"PURPLE"})},
          {"color shuffle, red and blue", {{"shuffle_colors", 1}}, {200, 201}, doors_open},
          {"pilgrimage off: the Sun Painting item", {}, {170}, With(doors_open, {"HOT CRUST"})},
          {"pilgrimage off: a Sun Painting door needs its item",
           {},
           {171},
           With(doors_open, {"SUN", "DROPPED"})},
          {"pilgrimage on: Sun Painting doors open like others",
           {{"enable_pilgrimage", 1}},
           {},
           With(doors_open, {"SUN", "DROPPED", "WAITING"})},
          {"pilgrimage on, door shuffle 2",
           {{"enable_pilgrimage", 1}, {"shuffle_doors", 2}},
           {},
           With(doors_shut, {"WAITING"})},
          {"pilgrimage on, door shuffle 2, the Sun Door's item",
           {{"enable_pilgrimage", 1}, {"shuffle_doors", 2}},
           {171},
           With(doors_shut, {"WAITING", "SUN", "DROPPED"})},
          {"early color hallways",
           {{"early_color_hallways", 1}},
           {},
           With(doors_open, {"HALLWAYS"})},
          {"painting shuffle: a static painting stays",
           {{"shuffle_paintings", 1}, {"painting_entrance_to_exit", painting_mapping}},
           {},
           With(doors_open, {"TARGET", "LOCKED TARGET"}, {"GALLERY"})},
          {"painting shuffle: a mapped painting keeps its door",
           {{"shuffle_paintings", 1},
            {"painting_entrance_to_exit", painting_mapping},
            {"shuffle_doors", 2}},
           {},
           With(doors_shut, {"TARGET"}, {"GALLERY"})},
          {"painting shuffle: the unmapped spare painting, mapped",
           {{"shuffle_paintings", 1},
            {"painting_entrance_to_exit", {{"spare_painting", "spare_target_painting"}}}},
           {},
           With(doors_open, {"SPARE TARGET"}, {"GALLERY"})},
          {"painting shuffle: paintings the world lacks lead nowhere",
           {{"shuffle_paintings", 1},
            {"painting_entrance_to_exit",
             {{"start_painting", "no_such_painting"}, {"no_such_entrance", "target_painting"}}}},
           {},
           With(doors_open, {}, {"GALLERY"})},
          {"a painting mapping while painting shuffle is off",
           {{"painting_entrance_to_exit", painting_mapping}},
           {},
           doors_open},
      });
}

// The number in shuffle_doors has two meanings, told apart by whether the slot data also has
// group_doors. With it, 1 is panels mode and 2 is doors mode, and group_doors decides the
// grouping. Without it, as in the last two rows, 1 is grouped doors and 2 is ungrouped doors.
TEST(Reachability, PanelsModeAndDoorsMode) {
  // Panels mode: doors open by their panels; panels of panel doors need an item.
  const Names unlocked = {"HI", "GROUPED", "COLORFUL ROOM"};
  // Doors mode: every panel of Starting Room, and no door without its item.
  const Names all_panels = {"HI", "ONE", "TWO", "THREE", "STEP ONE", "STEP TWO", "COLOR"};
  // Has to set group_doors even when it is 0: without the key, shuffle_doors 1 would be read as
  // grouped doors and these rows would no longer test panels mode.
  auto panels = [](int grouped) { return json{{"shuffle_doors", 1}, {"group_doors", grouped}}; };
  auto doors = [](int grouped) { return json{{"shuffle_doors", 2}, {"group_doors", grouped}}; };
  // The same item can act differently by mode. Progressive item 301 makes the COLOR panel solvable
  // in ungrouped panels mode, opens the way to COLORFUL ROOM in doors mode, and does nothing in
  // grouped panels mode, where group item 251 takes its place. Rows in which an item does nothing
  // guard against one mode's items leaking into the other.
  CheckRows(
      "panel_doors",
      {
          {"no door shuffle",
           json{{"shuffle_doors", 0}, {"group_doors", 1}},
           {},
           With(all_panels, {"BEHIND", "GATE ROOM", "GROUPED", "COLORFUL ROOM"})},
          {"panels, no items", panels(0), {}, unlocked},
          {"panels: a panel door's item, and the door behind it",
           panels(0),
           {200},
           With(unlocked, {"ONE", "BEHIND", "GATE ROOM"})},
          {"panels: doors' items do nothing", panels(0), {100, 101, 102, 150}, unlocked},
          {"panels ungrouped: a grouped panel door's own item",
           panels(0),
           {201},
           With(unlocked, {"TWO", "THREE"})},
          {"panels ungrouped: a group item does nothing", panels(0), {250}, unlocked},
          {"panels grouped: the group item", panels(1), {250}, With(unlocked, {"TWO", "THREE"})},
          {"panels grouped: a grouped panel door's own item does nothing",
           panels(1),
           {201},
           unlocked},
          {"panels grouped: a panel door without a group, by its item",
           panels(1),
           {200},
           With(unlocked, {"ONE", "BEHIND", "GATE ROOM"})},
          {"progressive panel doors, one copy", panels(0), {300}, With(unlocked, {"STEP ONE"})},
          {"progressive panel doors, two copies",
           panels(0),
           {300, 300},
           With(unlocked, {"STEP ONE", "STEP TWO"})},
          {"progressive panel doors, the second step's own item",
           panels(0),
           {203},
           With(unlocked, {"STEP TWO"})},
          {"Colorful ungrouped: the progressive item", panels(0), {301}, With(unlocked, {"COLOR"})},
          {"Colorful ungrouped: the split item", panels(0), {204}, With(unlocked, {"COLOR"})},
          {"Colorful grouped: neither the progressive nor the split item",
           panels(1),
           {301, 204},
           unlocked},
          {"Colorful grouped: the group item", panels(1), {251}, With(unlocked, {"COLOR"})},
          {"doors, no items", doors(0), {}, all_panels},
          {"doors: a door progressive of a shared name",
           doors(0),
           {301},
           With(all_panels, {"COLORFUL ROOM"})},
          {"doors: panel-door items do nothing", doors(0), {200, 250, 300}, all_panels},
          {"doors ungrouped: a grouped door's own item",
           doors(0),
           {101},
           With(all_panels, {"GROUPED"})},
          {"doors ungrouped: a group item does nothing", doors(0), {150}, all_panels},
          {"doors grouped: the group item", doors(1), {150}, With(all_panels, {"GROUPED"})},
          {"doors grouped: a grouped door's own item does nothing", doors(1), {101}, all_panels},
          {"doors: a door's item also opens what needs the door",
           doors(1),
           {100},
           With(all_panels, {"BEHIND", "GATE ROOM"})},
          {"older slot data: 1 is grouped doors",
           json{{"shuffle_doors", 1}},
           {150},
           With(all_panels, {"GROUPED"})},
          {"older slot data: 2 is ungrouped doors",
           json{{"shuffle_doors", 2}},
           {101},
           With(all_panels, {"GROUPED"})},
      });
}

// ONE and TWO are this world's achievements, and TWO needs Red under color shuffle. That is why
// without_red lacks TWO, and why a single missing color can lower both the mastery count and the
// level 2 count.
TEST(Reachability, MasteryAndLevel2Counting) {
  const Names plain = {"ONE", "TWO", "PLAIN", "QUIET"};
  const Names without_red = {"ONE", "PLAIN", "QUIET"};
  const Names master = {"THE MASTER"};
  const Names level_2 = {"LEVEL 2", "ANOTHER TRY"};
  // The arguments are mastery, level 2 requirement and color shuffle, in that order. The level 2
  // rows pass mastery 99, more than this world can meet, so THE MASTER stays out and only the
  // level 2 panels can change.
  auto options = [](int mastery, int level_2_requirement, int colors) {
    return json{{"mastery_achievements", mastery},
                {"level_2_requirement", level_2_requirement},
                {"shuffle_colors", colors}};
  };
  // A level 2 requirement counts the level 2 panel itself, so N asks for N - 1 other solved
  // panels. Requirement 4 needs three and is met; 5 needs four and fails, because one of the four
  // panels in plain does not count. With color shuffle and no Red, TWO drops out, two are left,
  // and 4 fails too. Requirements 0 and 1 switch the counting off, and a mastery of 0 or less is
  // met at once.
  CheckRows(
      "counting",
      {
          {"two achievements needed, two solveable", options(2, 1, 0), {}, With(plain, master)},
          {"three achievements needed", options(3, 1, 0), {}, plain},
          {"mastery 0", options(0, 1, 0), {}, With(plain, master)},
          {"mastery below 0", options(-5, 1, 0), {}, With(plain, master)},
          {"an achievement needs a color", options(2, 1, 1), {}, without_red},
          {"one achievement of two is enough", options(1, 1, 1), {}, With(without_red, master)},
          {"level 2 requirement 1: ordinary panels", options(99, 1, 0), {}, plain},
          {"level 2 requirement 0: ordinary panels", options(99, 0, 0), {}, plain},
          {"level 2 requirement 2: one counting panel",
           options(99, 2, 0),
           {},
           With(plain, level_2)},
          {"level 2 requirement 4: three counting panels",
           options(99, 4, 0),
           {},
           With(plain, level_2)},
          {"level 2 requirement 5: non counting panels do not count", options(99, 5, 0), {}, plain},
          {"level 2 requirement 4, a counting panel needs a color",
           options(99, 4, 1),
           {},
           without_red},
          {"level 2 requirement 4, red received", options(99, 4, 1), {200}, With(plain, level_2)},
      });
}

TEST(Reachability, SunwarpAccessAndShuffle) {
  // The names in reach once every sunwarp that can open has opened. SEALED SUN is left out because
  // only access 0, which ignores doors, leads to it.
  const Names all_sunwarps = {"START", "SUN EXIT", "BARE SUN", "SUN DOOR"};
  // Entry i names the entrance and entry i + 6 the exit of the sunwarp with i + 1 dots. Here entry
  // 0 is 0 and entry 6 is 7, so the 1-dot sunwarp goes from entrance 0, in Starting Room, to exit
  // 7, in B. Apart from 6 and 7 trading places, the list is in its plain order.
  const json permutation = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11};  // 1 dot: Starting Room to B
  // Takes the permutation as raw JSON so that rows can also pass lists no generator should send,
  // such as one with -1 and 99. Those must drop the affected sunwarps and leave the rest of the
  // computation working.
  auto shuffled = [](int access, const json& sunwarp_permutation) {
    return json{{"sunwarp_access", access},
                {"shuffle_sunwarps", 1},
                {"sunwarp_permutation", sunwarp_permutation}};
  };
  auto access = [](int value) { return json{{"sunwarp_access", value}}; };
  // Access 2 listens only to the group item 300, and 3 and 4 only to the own items 301 and 302 or
  // copies of progressive item 310. Under shuffle the door goes with the dots and not with the
  // place: in the "more dots than sunwarp doors" row, entry 5 is 0 and entry 11 is 7, so Starting
  // Room's entrance belongs to the 6-dot sunwarp, which has no door here, and LANDING B stays out.
  CheckRows(
      "sunwarps",
      {
          {"access 0: open even through a door that never opens",
           access(0),
           {},
           With(all_sunwarps, {"SEALED SUN"})},
          {"access 1: never", access(1), {}, {"START"}},
          {"access 2, no items", access(2), {}, {"START", "BARE SUN"}},
          {"access 2, the group item", access(2), {300}, all_sunwarps},
          {"access 2, own items do not count", access(2), {301, 302}, {"START", "BARE SUN"}},
          {"access 3, one own item", access(3), {301}, {"START", "SUN EXIT", "BARE SUN"}},
          {"access 3, the group item does not count", access(3), {300}, {"START", "BARE SUN"}},
          {"access 3, one progressive copy", access(3), {310}, {"START", "SUN EXIT", "BARE SUN"}},
          {"access 4, two progressive copies", access(4), {310, 310}, all_sunwarps},
          {"access 4, the other own item", access(4), {302}, {"START", "BARE SUN", "SUN DOOR"}},
          {"an unknown access value needs the own item",
           access(7),
           {301},
           {"START", "SUN EXIT", "BARE SUN"}},
          {"shuffle, access 0", shuffled(0, permutation), {}, {"START", "SUN DOOR", "LANDING B"}},
          {"shuffle, access 1: the pair's door stays shut",
           shuffled(1, permutation),
           {},
           {"START"}},
          {"shuffle, access 3 with the 1-dot item",
           shuffled(3, permutation),
           {301},
           {"START", "LANDING B"}},
          {"shuffle: an exit index without a room",
           shuffled(0, {0, 1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10}),
           {},
           {"START", "SUN DOOR"}},
          {"shuffle: indices outside 0 to 11",
           shuffled(0, {-1, 1, 2, 3, 4, 0, 6, 7, 8, 9, 10, 99}),
           {},
           {"START", "SUN DOOR"}},
          {"shuffle: more dots than sunwarp doors",
           shuffled(0, {5, 1, 2, 3, 4, 0, 6, 7, 8, 9, 10, 7}),
           {},
           {"START", "SUN DOOR"}},
      });
}

TEST(Reachability, PilgrimageWalks) {
  // The two sets differ only in PILGRIM, which comes in reach when the whole pilgrimage can be
  // walked. One failing walk is enough to lose it.
  const Names walked = {"GATE", "HUB", "PILGRIM"};
  const Names stopped = {"GATE", "HUB"};
  // Starts with roof access allowed so that a row names only what it changes; update() replaces a
  // key that is already there, which is how a row turns roof access off.
  auto pilgrimage = [](json extra) {
    json options = {{"enable_pilgrimage", 1}, {"pilgrimage_allows_roof_access", 1}};
    // pilgrimage({}) passes a null value, not an empty object, and update() throws on anything but
    // an object. Without this check the rows that keep the defaults would fail.
    if (extra.is_object()) options.update(extra);
    return options;
  };
  // Turning roof access off breaks the fourth walk, so rows that do so and still expect walked
  // prove that another route took over: the static painting, or sunwarps shuffled to other places.
  // The GATE rows show that a walk relies on the main run for what is solvable, since without Red
  // both GATE and PILGRIM are lost.
  CheckRows(
      "pilgrimage",
      {
          {"every walk open", pilgrimage({}), {}, walked},
          {"no roof access and no paintings: the fourth walk fails",
           pilgrimage({{"pilgrimage_allows_roof_access", 0}}),
           {},
           stopped},
          {"paintings instead of roof access: the static painting",
           pilgrimage({{"pilgrimage_allows_roof_access", 0}, {"pilgrimage_allows_paintings", 1}}),
           {},
           walked},
          {"painting shuffle: the static painting stays",
           pilgrimage({{"pilgrimage_allows_roof_access", 0},
                       {"pilgrimage_allows_paintings", 1},
                       {"shuffle_paintings", 1},
                       {"painting_entrance_to_exit", json::object()}}),
           {},
           walked},
          {"painting shuffle: a shuffled painting is a painting to a walk",
           pilgrimage(
               {{"pilgrimage_allows_roof_access", 0},
                {"shuffle_paintings", 1},
                {"painting_entrance_to_exit", {{"undeterred_painting", "fourth_floor_painting"}}}}),
           {},
           stopped},
          {"shuffled sunwarps: the walks follow them",
           pilgrimage({{"pilgrimage_allows_roof_access", 0},
                       {"shuffle_sunwarps", 1},
                       {"sunwarp_permutation", {0, 1, 2, 4, 3, 5, 6, 7, 11, 8, 10, 9}}}),
           {},
           walked},
          {"shuffled sunwarps: a walk to an entrance that cannot be walked to",
           pilgrimage({{"shuffle_sunwarps", 1},
                       {"sunwarp_permutation", {0, 5, 2, 3, 4, 1, 6, 7, 8, 9, 10, 11}}}),
           {},
           stopped},
          {"shuffled sunwarps without a permutation",
           pilgrimage({{"shuffle_sunwarps", 1}}),
           {},
           stopped},
          {"access 3, one sunwarp door closed",
           pilgrimage({{"sunwarp_access", 3}}),
           {301},
           stopped},
          {"access 3, both sunwarp items", pilgrimage({{"sunwarp_access", 3}}), {301, 302}, walked},
          {"access 4, two progressive copies",
           pilgrimage({{"sunwarp_access", 4}}),
           {310, 310},
           walked},
          {"access 2, the group item", pilgrimage({{"sunwarp_access", 2}}), {300}, walked},
          {"access 1: sunwarps never open", pilgrimage({{"sunwarp_access", 1}}), {}, stopped},
          {"the gate is judged by the main run, which cannot solve GATE",
           pilgrimage({{"shuffle_colors", 1}}),
           {},
           {"HUB"}},
          {"the gate is judged by the main run, which solves GATE",
           pilgrimage({{"shuffle_colors", 1}}),
           {200},
           walked},
          {"door shuffle 2 with the gate and annex items",
           pilgrimage({{"shuffle_doors", 2}}),
           {330, 340},
           walked},
          {"door shuffle 2 without the annex item: a walk may not warp or use a sunwarp",
           pilgrimage({{"shuffle_doors", 2}}),
           {330},
           stopped},
          {"door shuffle 2 without the gate item",
           pilgrimage({{"shuffle_doors", 2}}),
           {340},
           stopped},
          {"pilgrimage off, no Sun Painting", {}, {}, stopped},
          {"pilgrimage off, the Sun Painting", {}, {170}, walked},
      });
}

// A shuffled sunwarp is still a sunwarp, which a pilgrimage walk never takes.
TEST(Reachability, WalkIgnoresAShuffledSunwarp) {
  LoadFixtureWorld("pilgrimage");
  // The permutation is in plain order, so each sunwarp leads where it would without shuffle. What
  // is tested is only that turning shuffle on does not make a walk treat it as an ordinary
  // entrance.
  SetSlotState({{"enable_pilgrimage", 1},
                {"shuffle_sunwarps", 1},
                {"sunwarp_permutation", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}},
               {});
  const ReachabilityInputs inputs =
      ReachabilityInputs::From(GetWorldData(), *GetSlotState().Snapshot());
  // The main run must be finished before the walk starts, and must outlive it, because the walk
  // receives a pointer to it.
  ReachabilityCalculator main_run(inputs);
  main_run.Run();
  const int hub = WorldRoomId("Hub Room");
  const int crossroads = WorldRoomId("Crossroads");
  // Shows first that the sunwarp is open to the main run. Without this, the walk's failure below
  // could just as well come from a closed sunwarp.
  EXPECT_TRUE(main_run.IsRoomReachable(crossroads)) << "by Hub Room's 1-dot sunwarp";
  // A walk starts in the first room instead of the world's start and tries to get to the second,
  // with the main run to consult.
  ReachabilityCalculator walk(hub, crossroads, &main_run);
  walk.Run();
  // The starting room counts as reached, which shows that the walk ran and that the next check
  // does not pass on an empty result.
  EXPECT_TRUE(walk.IsRoomReachable(hub));
  EXPECT_FALSE(walk.IsRoomReachable(crossroads));
}

// Maybe means still waiting and No means given up. A panel behind an event door must stay Maybe
// although the door says No, while a panel behind an ordinary door that says No becomes No itself.
// The tables cannot tell the two apart, because either way the location is out of reach.
TEST(Reachability, EventDoorKeepsItsPanelWaiting) {
  LoadFixtureWorld("options");
  struct Case {
    int door_shuffle;
    Decision waiting;  // behind an event door that is No
    Decision dropped;  // behind an ordinary door that is No
  };
  // In the last case, without door shuffle, both panels read Maybe; only the two cases with door
  // shuffle show the difference between the kinds of door.
  for (const Case& c :
       {Case{1, Decision::Maybe, Decision::No}, Case{2, Decision::Maybe, Decision::No},
        Case{0, Decision::Maybe, Decision::Maybe}}) {
    SCOPED_TRACE("door shuffle " + std::to_string(c.door_shuffle));
    SetSlotState({{"shuffle_doors", c.door_shuffle}}, {});
    const ReachabilityInputs inputs =
        ReachabilityInputs::From(GetWorldData(), *GetSlotState().Snapshot());
    ReachabilityCalculator run(inputs);
    run.Run();
    // Checked in every case, because WAITING's Maybe says something only if the event door itself
    // has already been decided as No.
    EXPECT_EQ(
        run.EvaluateDoor(GetWorldData().door_ids_by_name.at("Starting Room - Event Painting")),
        Decision::No);
    EXPECT_EQ(run.EvaluatePanel(PanelId("Starting Room - WAITING")), c.waiting);
    EXPECT_EQ(run.EvaluatePanel(PanelId("Starting Room - DROPPED")), c.dropped);
    // After the run, a Maybe that was never settled must not count as solvable.
    EXPECT_FALSE(run.IsPanelSolveable(PanelId("Starting Room - WAITING")));
  }
}

// Location 7 belongs to two areas, and the area listed later decides its value. The order of areas
// in the world data is therefore part of the result.
TEST(Reachability, SharedLocationIdTakesTheLaterAreasValue) {
  LoadFixtureWorld("shared_id");
  const LogCapture log = LogCapture::WholeRun();

  SetSlotState({}, {});
  EXPECT_EQ(ComputeReachableNames(), (Names{"TWIN", "FIRST"}));
  EXPECT_TRUE(ComputeNow().IsLocationReachable(7));

  // Back Room's TWIN is listed after Starting Room's and now out of reach.
  SetSlotState({{"shuffle_doors", 2}}, {});
  // Kept in one variable so that the three checks below read the same computation.
  const ReachabilityResult result = ComputeNow();
  EXPECT_FALSE(result.IsLocationReachable(7));
  // A location with an id of its own stays in reach, so the shared id did not disturb its
  // neighbors.
  EXPECT_TRUE(result.IsLocationReachable(8));
  EXPECT_FALSE(result.IsLocationReachable(12345)) << "an id of no area";

  // This world lacks the places the tracker knows by name: each is reported once in the run (a
  // test before may have), not on every computation, and the rest of the world is unaffected.
  auto lines = log.Lines();
  // Compares whole lines, so a change to the message's wording gives 0 and fails here. This test
  // alone computes three times, so a message logged on every computation would give at least 3.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Reachability: the world has no room \"Pilgrim Antechamber\"; whatever "
                       "needs it stays out of reach"),
            1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Reachability: the world has no door \"Pilgrim Antechamber - Sun "
                       "Painting\"; whatever needs it stays out of reach"),
            1);
}

}  // namespace
