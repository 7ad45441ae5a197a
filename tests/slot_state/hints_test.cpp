// Hints and data packages as the server sends them, read as outside input; and the slot's hints
// with the names of their items, locations and players.

#include "slot_state/hints.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "slot_state/slot_state.h"
#include "tests/support/slot_accessors.h"

namespace {

using nlohmann::json;

// The base that the tests vary one field at a time: slot 1 finds item 77 for slot 2 at its
// location 100. It has no "status", so tests that need one add it.
json GoodHint() {
  return {{"receiving_player", 2}, {"finding_player", 1}, {"location", 100}, {"item", 77},
          {"found", false},        {"entrance", "Door"},  {"item_flags", 1}, {"class", "Hint"}};
}

// The hint is taken by value, so the caller's copy stays as it was and calls can be nested to
// change several fields. A key that is already there is replaced, a new one is added.
json With(json hint, const std::string& key, json value) {
  hint[key] = std::move(value);
  return hint;
}

// 306 bytes.
std::string LongName(size_t id) {
  // Adding 100000 keeps the number at six digits for ids below 900000, so each name has the same
  // length and the size sums in the bound test hold. Id 5 ends in 100005.
  std::string name(300, 'x');
  name += std::to_string(id + 100000);
  return name;
}

// Works on its own copy, like With. Erasing the key differs from setting it to null, which would
// leave the field present with a value of the wrong type.
json Without(json hint, const std::string& key) {
  hint.erase(key);
  return hint;
}

TEST(Hints, EachElementIsReadOnItsOwn) {
  struct Case {
    const char* name;
    json element;
    bool read;
  };
  // Only "entrance", "item_flags" and "status" may be left out. The ids must be whole numbers in
  // range: 2^40 does not fit a player's int, and 2^54 is past the 2^53 limit for a location.
  // "found" must be a JSON boolean, so 1 is refused.
  const Case cases[] = {
      {"a hint", GoodHint(), true},
      {"newer servers' status", With(GoodHint(), "status", 40), true},
      {"no entrance, no flags", Without(Without(GoodHint(), "entrance"), "item_flags"), true},
      {"an entrance that is no text", With(GoodHint(), "entrance", 5), true},
      {"no receiving player", Without(GoodHint(), "receiving_player"), false},
      {"a player that is text", With(GoodHint(), "finding_player", "1"), false},
      {"a player beyond int", With(GoodHint(), "finding_player", int64_t{1} << 40), false},
      {"a location beyond 2^53", With(GoodHint(), "location", int64_t{1} << 54), false},
      {"a fractional item", With(GoodHint(), "item", 7.5), false},
      {"found that is a number", With(GoodHint(), "found", 1), false},
      {"no found", Without(GoodHint(), "found"), false},
      {"not an object", json::array({1, 2}), false},
      {"null", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no row expects, so a 0 afterwards shows that ReadHints wrote the count
    // itself.
    size_t skipped = 99;
    // A good hint stands before the varied one. A refused element must leave it in place, giving
    // one hint and one skipped, instead of spoiling the whole list.
    std::vector<Hint> hints = ReadHints(json::array({GoodHint(), c.element}), &skipped);
    EXPECT_EQ(hints.size(), c.read ? 2u : 1u);
    EXPECT_EQ(skipped, c.read ? 0u : 1u);
  }

  std::vector<Hint> hints = ReadHints(json::array({With(GoodHint(), "status", 40)}));
  ASSERT_EQ(hints.size(), 1u);
  // In order: receiver 2, finder 1, location 100, item 77, not found, status 40, entrance, flags
  // 1. Receiver and finder are both plain numbers, so swapping them would compile and show only
  // here.
  EXPECT_EQ(hints[0], (Hint{2, 1, 100, 77, false, 40, "Door", 1}));
  // An entrance of the wrong type costs only the entrance, which is read as empty text; the hint
  // itself is kept.
  EXPECT_EQ(ReadHints(json::array({With(GoodHint(), "entrance", 5)})).at(0).entrance, "");
  // Anything but an array gives an empty list and no exception, and the skipped count may be left
  // out of the call.
  EXPECT_TRUE(ReadHints(nullptr).empty());
  EXPECT_TRUE(ReadHints("hints").empty());
}

TEST(Hints, DataPackagesGiveNamesById) {
  // The server's tables lead from name to id. ReadGameNames turns them round, because a hint
  // carries ids and the display needs the names.
  const json package = {{"item_name_to_id", {{"Hookshot", 77}, {"Bow", 78}}},
                        {"location_name_to_id", {{"Deku Tree", 5000}}},
                        {"checksum", "abc123"},
                        {"version", 3}};
  std::optional<GameNames> names = ReadGameNames("Zelda", package);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->game, "Zelda");
  EXPECT_EQ(names->checksum, "abc123");
  EXPECT_EQ(names->items.at(77), "Hookshot");
  EXPECT_EQ(names->locations.at(5000), "Deku Tree");

  // Bad entries are skipped, the rest kept.
  json mixed = package;
  // Three bad entries, one for each rule: an id that is text, an id beyond the accepted range, and
  // a name one byte over the longest allowed. Hookshot and Bow are what remains, hence the size of
  // 2 below.
  mixed["item_name_to_id"]["Text id"] = "79";
  mixed["item_name_to_id"]["Huge id"] = int64_t{1} << 60;
  mixed["item_name_to_id"][std::string(kLongestName + 1, 'x')] = 80;
  names = ReadGameNames("Zelda", mixed);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->items.size(), 2u);

  struct Case {
    json package;
    std::string problem;
  };
  // The item table is looked at before the location table, so a package with only locations is
  // reported for its items. A table of the wrong type counts as no table. The count in the last
  // two messages is the number of entries the table had, as with Pond and Lake, whose ids are text
  // and a fraction.
  const Case refused[] = {
      {json::array(), "is not a JSON object"},
      {{{"location_name_to_id", json::object()}}, "has no table \"item_name_to_id\""},
      {{{"item_name_to_id", json::array()}, {"location_name_to_id", json::object()}},
       "has no table \"item_name_to_id\""},
      {{{"item_name_to_id", json::object()}}, "has no table \"location_name_to_id\""},
      // A table whose every entry is skipped is a spoiled package, not an empty one.
      {{{"item_name_to_id", {{std::string(kLongestName + 1, 'x'), 1}}},
        {"location_name_to_id", json::object()}},
       "has no usable entry among the 1 of \"item_name_to_id\""},
      {{{"item_name_to_id", {{"Bow", 78}}},
        {"location_name_to_id", {{"Pond", "5"}, {"Lake", 1.5}}}},
       "has no usable entry among the 2 of \"location_name_to_id\""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.package.dump());
    std::string problem;
    // A refused package gives no names at all, and the reason goes into the optional last
    // argument.
    EXPECT_FALSE(ReadGameNames("Zelda", c.package, &problem));
    EXPECT_EQ(problem, c.problem);
  }
  // The rule on unusable entries applies to tables that have entries. Two empty tables are a valid
  // package and must be accepted, or a game without names would count as spoiled.
  EXPECT_TRUE(ReadGameNames(
      "Zelda", {{"item_name_to_id", json::object()}, {"location_name_to_id", json::object()}}))
      << "a game without names";
  json no_checksum = package;
  no_checksum.erase("checksum");
  // The checksum is optional: without it the names are still read and the checksum is empty text.
  EXPECT_EQ(ReadGameNames("Zelda", no_checksum)->checksum, "");
}

TEST(Hints, NamesThatCouldBreakARowOrReorderItAreShownEscaped) {
  struct Case {
    const char* name;
    std::string raw;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Hookshot", "Hookshot"},
      {"other scripts and emoji", "K\u00f6nig \u05e9\u05dc\u05d5\u05dd \U0001F600",
       "K\u00f6nig \u05e9\u05dc\u05d5\u05dd \U0001F600"},
      {"a line break and a tab", "Two\nLines\t", "Two\\x0ALines\\x09"},
      {"a nul inside", std::string("a\0b", 3), "a\\x00b"},
      {"DEL and a C1 control", "a\x7f\u0085", "a\\x7F\\x85"},
      {"a right-to-left override", "\u202eevil.exe", "\\u202Eevil.exe"},
      {"marks and isolates", "\u200e\u200f\u061c\u2066\u2069",
       "\\u200E\\u200F\\u061C\\u2066\\u2069"},
      {"the line and paragraph separators", "a\u2028b\u2029", "a\\u2028b\\u2029"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a\\x80b"},
      {"a cut sequence at the end", "ab\xe2\x80", "ab\\xE2\\x80"},
      {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"an encoded surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.raw), c.shown) << c.name;
  }
}

TEST(Hints, TheSlotsHintsAreNamedAndEndWithTheSlot) {
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.SetPlayerNames({{1, "Me"}, {2, "Other"}});
  // Team 0, slot 1, and the game each slot plays. The games decide whose tables name an id: an
  // item belongs to the receiver's game and a location to the finder's.
  state.SetHintSlot(0, 1, {{1, "Lingo"}, {2, "Zelda"}});
  EXPECT_EQ(state.GetHintsKey(), "_read_hints_0_1");
  // Both hints have location 100 and item 77 but in different worlds: the first is found by us for
  // Other, the second by Other for us. GetHintAt must pick the first, although the second has the
  // same location number.
  state.StoreHints(json::array(
      {GoodHint(), With(With(GoodHint(), "receiving_player", 1), "finding_player", 2)}));
  // Before the packages, the names are numbers.
  EXPECT_EQ(GetHintAt(100)->item, "item 77");
  state.StoreGameNames(*ReadGameNames("Zelda", {{"item_name_to_id", {{"Hookshot", 77}}},
                                                {"location_name_to_id", {{"Pond", 100}}}}));
  // Item 77 goes to slot 2, so Zelda's table names it Hookshot. Location 100 lies in our Lingo
  // world, for which no package was stored, so it stays a number even though Zelda has a Pond with
  // the same id.
  std::optional<HintView> ours = GetHintAt(100);
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->item, "Hookshot");
  EXPECT_EQ(ours->receiver, "Other");
  EXPECT_EQ(ours->finder, "Me");
  EXPECT_TRUE(ours->found_by_us);
  EXPECT_FALSE(ours->received_by_us);
  EXPECT_EQ(ours->location, "location 100") << "no Lingo package";
  EXPECT_FALSE(ours->done);
  // The stored hint still says it was not found. Checking our location 100 is enough to make it
  // done, without the server sending the hint again.
  state.RecordCheckedLocations({100});
  EXPECT_TRUE(GetHintAt(100)->done);

  std::vector<HintView> received = GetReceivedHints();
  // Of the two hints only the one with receiving player 1 is listed. The other is ours to find but
  // not ours to receive.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].location, "Pond");
  EXPECT_EQ(received[0].item, "item 77") << "the item is of our own game, whose names are unknown";
  EXPECT_FALSE(received[0].done) << "a location of another world, checked in ours";
  EXPECT_TRUE(received[0].received_by_us);
  EXPECT_FALSE(received[0].found_by_us);

  // Names from the server are shown escaped, players' as well as games'.
  state.SetPlayerNames({{1, "Me"}, {2, "Ot\u202eher"}});
  state.StoreGameNames(*ReadGameNames("Zelda", {{"item_name_to_id", {{"Hook\nshot", 77}}},
                                                {"location_name_to_id", {{"Pond", 100}}}}));
  // The escaping takes place on the way to the view: the package was accepted with the line break
  // in its name.
  EXPECT_EQ(GetHintAt(100)->item, "Hook\\x0Ashot");
  EXPECT_EQ(GetHintAt(100)->receiver, "Ot\\u202Eher");

  // Another slot drops the hints; a reset drops everything.
  state.SetHintSlot(0, 2, {});
  EXPECT_FALSE(GetHintAt(100));
  // Slot 1 gets a hint again so that the reset below has something to drop.
  state.SetHintSlot(0, 1, {});
  state.StoreHints(json::array({GoodHint()}));
  state.ResetSlotState();
  EXPECT_FALSE(GetHintAt(100));
  EXPECT_EQ(state.GetHintsKey(), "");
  // The reset also forgets which packages are held, so Zelda's is wanted again.
  EXPECT_TRUE(state.NeedsGameNames("Zelda", ""));
}

// The names of the room's games held at once are bounded: a game that would pass the bound stays
// unnamed and its package is not wanted again, until the slot state is reset.
TEST(Hints, TheNamesHeldAreBounded) {
  SlotState& state = GetSlotState();
  state.ResetSlotState();
  state.SetHintSlot(0, 1, {{1, "Lingo"}, {2, "Big"}, {3, "Bigger"}});
  // Our items waiting at location 5 of each of the two worlds.
  const json hint = With(GoodHint(), "receiving_player", 1);
  // The order matters below: the world of Big, slot 2, comes first in the list of names and that
  // of Bigger, slot 3, second.
  state.StoreHints(json::array({With(With(hint, "finding_player", 2), "location", 5),
                                With(With(hint, "finding_player", 3), "location", 5)}));
  // Reads the names through the same view the player sees, so a game that lost or never got its
  // names shows as "location 5".
  auto locations = [] {
    std::vector<std::string> names;
    for (const HintView& view : GetReceivedHints()) names.push_back(view.location);
    return names;
  };
  // A game whose names take about this share of the bound.
  auto game = [](const std::string& name, const std::string& checksum, double share) {
    // Each entry is charged kBytesPerName plus the 306 bytes of its name, so the share of the
    // bound divided by that sum gives the number of entries. Ids count up from 0, which puts
    // location 5 in each table that has at least six entries.
    GameNames names;
    names.game = name;
    names.checksum = checksum;
    const size_t count = static_cast<size_t>(share * kMostNameBytes) / (kBytesPerName + 306);
    for (size_t id = 0; id < count; ++id) names.locations.emplace(id, LongName(id));
    return names;
  };
  const std::string fifth = LongName(5);

  // Big takes 0.6 of the bound, which leaves no room for Bigger's 0.5. StoreGameNames answers
  // false for the second and must leave Big's names alone.
  ASSERT_TRUE(state.StoreGameNames(game("Big", "b1", 0.6)));
  EXPECT_FALSE(state.NeedsGameNames("Big", "b1"));
  EXPECT_FALSE(state.StoreGameNames(game("Bigger", "c1", 0.5)));
  EXPECT_EQ(locations(), (std::vector<std::string>{fifth, "location 5"}));
  // The refusal is remembered with the checksum. Without that, the same package would be asked for
  // and refused over and over.
  EXPECT_FALSE(state.NeedsGameNames("Bigger", "c1")) << "refused, not asked for again";
  EXPECT_TRUE(state.NeedsGameNames("Bigger", "c2")) << "another package of it may fit";

  // A smaller package of Big makes room.
  ASSERT_TRUE(state.StoreGameNames(game("Big", "b2", 0.01)));
  // Big's new package replaces its old one and is not added to it, so the sum is now about 0.51.
  // The package c1 that was refused before is accepted when it is offered again.
  ASSERT_TRUE(state.StoreGameNames(game("Bigger", "c1", 0.5)));
  EXPECT_EQ(locations(), (std::vector<std::string>{fifth, fifth}));
  // A package refused in place of another drops the older names too: they are of another
  // version of the game.
  EXPECT_FALSE(state.StoreGameNames(game("Big", "b3", 0.6)));
  // 0.6 and 0.5 pass the bound again, so b3 is refused and Big falls back to numbers, while Bigger
  // keeps its names.
  EXPECT_EQ(locations(), (std::vector<std::string>{"location 5", fifth}));

  state.ResetSlotState();
  // The package b3 was refused just before; the reset clears that memory too, so the next room may
  // ask for it again.
  EXPECT_TRUE(state.NeedsGameNames("Big", "b3"));
}

}  // namespace
