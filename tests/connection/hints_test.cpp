// Hints and data packages from the test server on 127.0.0.1: the slot's hints with the names of
// their items, locations and players; hints whose player or game is unknown, and a bad one among
// good ones; the data-package cache, reused by the next connection and refreshed when a checksum
// changes.

#include "slot_state/hints.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connection/ap_state.h"
#include "connection/data_packages.h"
#include "slot_state/slot_state.h"
#include "tests/connection/lifecycle_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/hint_json.h"
#include "tests/support/slot_accessors.h"
#include "util/paths.h"

namespace lifecycle_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerOptions;
using ap_test::ServerSlot;
using nlohmann::json;

ServerSlot Slot(const std::string& name, const std::string& game, int number) {
  ServerSlot slot;
  slot.name = name;
  slot.game = game;
  slot.slot = number;
  return slot;
}

// Our slot 1 plays Lingo beside Other (slot 2, a game with a package), Ghost (slot 5, a game the
// server has no package of) and Broken (slot 6, a game whose package is of the wrong shape).
ServerOptions HintRoom(const std::string& other_checksum, const std::string& hookshot) {
  ServerOptions options;
  options.slots[0].slot = 1;
  options.slots.push_back(Slot("Other", "Other Game", 2));
  options.slots.push_back(Slot("Ghost", "Unpackaged Game", 5));
  options.slots.push_back(Slot("Broken", "Broken Game", 6));
  // The Connected packet's players as a server may send them: one of another team whose slot
  // number is taken by nobody of ours, and one that cannot be read.
  json players = json::array({{{"team", "0"}, {"slot", 2}, {"name", "Not Other"}}});
  for (const ServerSlot& slot : options.slots) {
    players.push_back(
        {{"team", 0}, {"slot", slot.slot}, {"alias", slot.name}, {"name", slot.name}});
  }
  players.push_back({{"team", 1}, {"slot", 9}, {"alias", "Elsewhere"}, {"name", "Elsewhere"}});
  options.slots[0].connected_fields["players"] = players;
  options.data_packages["Lingo"] = PackageJson(
      {{"Red", 444401}, {"Blue", 444402}},
      {{"Starting Room - HI", 100}, {"Starting Room - FOUR", 101}, {"Second Room - LEVEL 2", 102}},
      "lingo1");
  options.data_packages["Other Game"] = PackageJson(
      {{hookshot, 77}}, {{"Deku Tree", 5000}, {"Dodongo", 5001}, {"Jabu", 5002}}, other_checksum);
  options.data_packages["Broken Game"] = {{"item_name_to_id", 5}, {"checksum", "broken1"}};
  json found_by_status = HintJson(1, 2, 5002, 444402);
  found_by_status["status"] = 40;
  options.data_storage["_read_hints_0_1"] = {
      HintJson(2, 1, 100, 77),             // ours: HI holds Other's Hookshot
      HintJson(9, 1, 101, 5),              // a player of another team
      HintJson(5, 1, 102, 6),              // a game without a package
      {{"receiving_player", "one"}},       // no hint at all
      HintJson(1, 2, 5000, 444401),        // ours to receive, waiting in Other's world
      HintJson(1, 2, 5001, 444402, true),  // found
      found_by_status,                     // found, as newer servers say it
      HintJson(1, 6, 9, 444401),           // waiting in a world whose names are broken
  };
  return options;
}

// The cache of this test program, beside it.
std::filesystem::path CacheDirectory() { return GetCachePath("datapackage"); }

std::vector<std::string> RequestedGames(const APTestServer& server) {
  std::vector<std::string> games;
  for (const json& request : server.ReceivedCommands("GetDataPackage")) {
    for (const json& game : request["games"]) games.push_back(game);
  }
  return games;
}

class HintsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(CacheDirectory());
    Frame().Clear();
  }
};

TEST_F(HintsTest, HintsShowTheirNamesAndFollowTheServer) {
  APTestServer server(HintRoom("other1", "Hookshot"));
  LogCapture log;
  APConnect(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] {
    auto hint = GetHintAt(100);
    return hint && hint->item == "Hookshot" && GetReceivedHints().size() == 4 &&
           GetReceivedHints()[0].item == "Red";
  })) << "the hints and the names of both packages";

  auto hint = GetHintAt(100);
  EXPECT_EQ(hint->receiver, "Other");
  EXPECT_EQ(hint->location, "Starting Room - HI");
  EXPECT_FALSE(hint->done);
  EXPECT_EQ(GetHintAt(101)->receiver, "player 9");
  EXPECT_EQ(GetHintAt(102)->receiver, "Ghost");
  EXPECT_EQ(GetHintAt(102)->item, "item 6");
  EXPECT_FALSE(GetHintAt(9)) << "not ours to find";

  std::vector<HintView> received = GetReceivedHints();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].location, "Deku Tree");
  EXPECT_EQ(received[0].finder, "Other");
  EXPECT_FALSE(received[0].done);
  EXPECT_EQ(received[1].location, "Dodongo");
  EXPECT_TRUE(received[1].done);
  EXPECT_TRUE(received[2].done) << "status 40";
  EXPECT_EQ(received[3].location, "location 9") << "the broken package gave no names";
  EXPECT_EQ(received[3].finder, "Broken");
  auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Hints: 7 for this slot; 1 skipped as no hint"),
            lines.end());

  // Checking the location makes our hint done.
  server.SendCheckedLocations({100});
  EXPECT_TRUE(WaitUntil([] { return GetHintAt(100)->done; }));

  // A new hint list redraws without a new reachability computation.
  auto refreshes = [&] {
    auto all = log.Lines();
    return std::count(all.begin(), all.end(), "Refreshing display...");
  };
  const auto refreshes_before = refreshes();
  const size_t redraws_before = Frame().CallsOf(RecordingFrame::Kind::kRedraw).size();
  server.SetDataStorage("_read_hints_0_1", json::array({HintJson(2, 1, 101, 77)}));
  ASSERT_TRUE(WaitUntil([] { return GetHintAt(101) && GetHintAt(101)->item == "Hookshot"; }));
  EXPECT_FALSE(GetHintAt(100));
  EXPECT_TRUE(GetReceivedHints().empty());
  EXPECT_TRUE(WaitUntil(
      [&] { return Frame().CallsOf(RecordingFrame::Kind::kRedraw).size() > redraws_before; }));
  EXPECT_EQ(refreshes(), refreshes_before);
  const SlotChangedEvent hints_changed = Frame().EventsOf<SlotChangedEvent>().back();
  EXPECT_EQ(hints_changed.changes, SlotChangedEvent::kHints);
  EXPECT_FALSE(hints_changed.ChangesReach());

  // A value that is no list keeps the hints, and the other keys go on working.
  server.SetDataStorage("_read_hints_0_1", "not a list");
  server.SetDataStorage("Lingo_1_Achievement|The Welcome", true);
  ASSERT_TRUE(WaitUntil([] { return HasAchievement("The Welcome"); }));
  EXPECT_TRUE(GetHintAt(101));
}

TEST_F(HintsTest, DataPackagesAreCachedByGameAndChecksum) {
  APTestServer server(HintRoom("other1", "Hookshot"));
  APConnect(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] { return GetHintAt(100) && GetHintAt(100)->item == "Hookshot"; }));
  EXPECT_EQ(RequestedGames(server).size(), 4u) << "every game that a player plays, each on its own";
  ASSERT_TRUE(WaitUntil([] {
    return std::filesystem::exists(CacheDirectory() / "Other Game" / "other1.json") &&
           std::filesystem::exists(CacheDirectory() / "Lingo" / "lingo1.json");
  }));
  EXPECT_FALSE(std::filesystem::exists(CacheDirectory() / "Broken Game"));

  // The next connection finds both packages in the cache and asks only for the others again.
  APConnect(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] { return GetHintAt(100) && GetHintAt(100)->item == "Hookshot"; }));
  std::vector<std::string> asked = RequestedGames(server);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Other Game"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Lingo"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Broken Game"), 2);

  // The server's package of Other Game changes: the client comes back to it by itself and asks
  // for the new one.
  server.ReplaceRoom(HintRoom("other2", "Longshot"));
  server.DropClients();
  ASSERT_TRUE(WaitUntil([] { return GetHintAt(100) && GetHintAt(100)->item == "Longshot"; }, 20s));
  asked = RequestedGames(server);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Other Game"), 2);
  EXPECT_TRUE(WaitUntil(
      [] { return std::filesystem::exists(CacheDirectory() / "Other Game" / "other2.json"); }));
}

// A spoiled cache file is no package: its game is asked of the server again, and the server's
// package takes the file's place.
TEST_F(HintsTest, ASpoiledCachedPackageIsFetchedAgain) {
  APTestServer server(HintRoom("other1", "Hookshot"));
  const std::filesystem::path path = DataPackageCachePath("Other Game", "other1");
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"nested 5 million deep", std::string(5'000'000, '[') + std::string(5'000'000, ']'),
       "is nested deeper than 128 levels"},
      {"every name too long",
       PackageJson({{std::string(401, 'x'), 77}}, {{std::string(401, 'y'), 5000}}, "other1").dump(),
       "has no usable entry among the 1 of \"item_name_to_id\""},
  };
  long asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << c.text;
    LogCapture log;
    APConnect(server.address(), "Player", "");
    ASSERT_TRUE(WaitUntil([] { return GetHintAt(100) && GetHintAt(100)->item == "Hookshot"; }));
    const std::vector<std::string> games = RequestedGames(server);
    EXPECT_EQ(std::count(games.begin(), games.end(), "Other Game"), ++asked);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Data package cache: " + path.string() + " " + c.problem + "; asking the server"),
        lines.end());
    EXPECT_TRUE(
        WaitUntil([] { return ReadCachedDataPackage("Other Game", "other1").has_value(); }));
  }
}

// Only the games that the team plays are named, and at most 200 of them, however many the room
// lists.
TEST_F(HintsTest, OnlyTheGamesPlayedAreNamed) {
  struct Case {
    const char* name;
    ServerOptions options;
    size_t asked;
    std::string log;
  };
  // RoomInfo lists 20,000 games beside the four that the players play.
  ServerOptions listed = HintRoom("other1", "Hookshot");
  for (int i = 0; i < 20000; ++i) {
    listed.data_packages["Listed " + std::to_string(i)] =
        PackageJson({{"Thing", 1}}, {{"Place", 2}}, "listed" + std::to_string(i));
  }
  // 300 slots, each of a game of its own.
  ServerOptions crowded;
  for (int slot = 2; slot <= 300; ++slot) {
    crowded.slots.push_back(Slot("P" + std::to_string(slot), "Game " + std::to_string(slot), slot));
  }
  const Case cases[] = {
      {"a long list of games", std::move(listed), 4,
       "Data packages: 0 from the cache, 4 asked of the server; 20000 more games that the room "
       "lists are played by no one of the team"},
      {"many players", std::move(crowded), 200,
       "Data packages: 0 from the cache, 200 asked of the server; 100 more games left unnamed (at "
       "most 200 are named)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    APTestServer server(c.options);
    LogCapture log;
    APConnect(server.address(), "Player", "");
    ASSERT_TRUE(WaitUntil([&] { return RequestedGames(server).size() >= c.asked; }));
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.log), lines.end());
    EXPECT_EQ(RequestedGames(server).size(), c.asked);
  }
}

// A short name of a large package: the kind and the id in base 36.
std::string LargeName(char kind, int id) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[id % 36]);
    id /= 36;
  } while (id > 0);
  return kind + digits;
}

// The names of three large packages do not fit in memory together: the last stays unnamed, is
// not cached, and is not asked for again when the connection comes back.
TEST_F(HintsTest, NamesBeyondTheBoundInMemoryAreRefused) {
  ServerOptions options;
  json hints = json::array();
  for (int slot = 2; slot <= 4; ++slot) {
    const std::string game = "Large " + std::to_string(slot);
    options.slots.push_back(Slot("P" + std::to_string(slot), game, slot));
    // About 23 MiB in memory each, 5 MiB on the wire.
    json items = json::object();
    json locations = json::object();
    for (int id = 0; id < 175000; ++id) {
      items[LargeName('i', id)] = id;
      locations[LargeName('l', id)] = id;
    }
    options.data_packages[game] =
        PackageJson(std::move(items), std::move(locations), "large" + std::to_string(slot));
    hints.push_back(HintJson(1, slot, 5, 444401));
  }
  options.data_storage["_read_hints_0_1"] = hints;
  options.data_packages["Lingo"] =
      PackageJson({{"Red", 444401}}, {{"Starting Room - HI", 100}}, "lingo1");
  APTestServer server(std::move(options));
  LogCapture log;
  APConnect(server.address(), "Player", "");
  auto logged = [&](const std::string& line) {
    const std::vector<std::string> lines = log.Lines();
    return std::count(lines.begin(), lines.end(), line);
  };
  const std::string refused =
      "Data package of \"Large 4\" not kept: the names of the room's games would take more "
      "than 64 MiB";
  ASSERT_TRUE(WaitUntil([&] { return logged(refused) == 1; }, 60s));
  ASSERT_TRUE(WaitUntil([] {
    std::vector<HintView> received = GetReceivedHints();
    return received.size() == 3 && received[1].location == LargeName('l', 5);
  }));
  EXPECT_EQ(GetReceivedHints()[0].location, LargeName('l', 5));
  EXPECT_EQ(GetReceivedHints()[2].location, "location 5");
  EXPECT_TRUE(std::filesystem::exists(CacheDirectory() / "Large 3" / "large3.json"));
  EXPECT_FALSE(std::filesystem::exists(CacheDirectory() / "Large 4"));

  // Back on a new socket, nothing is asked again: two games are named, one was refused.
  server.DropClients();
  ASSERT_TRUE(WaitUntil(
      [&] { return logged("Data packages: 0 from the cache, 0 asked of the server") == 1; }, 20s));
  const std::vector<std::string> asked = RequestedGames(server);
  EXPECT_EQ(asked, (std::vector<std::string>{"Lingo", "Large 2", "Large 3", "Large 4"}));
}

}  // namespace
}  // namespace lifecycle_test

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new lifecycle_test::LifecycleEnvironment());
