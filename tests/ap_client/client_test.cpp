// The client against the test server on 127.0.0.1: the handshake, refusals, the item index
// rules, data storage, losing and regaining the connection, reset, and handler re-entrancy.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "connection/ap_client/ap_client.h"
#include "tests/ap_client/client_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/log_capture.h"

namespace ap_client_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerItem;
using ap_test::ServerOptions;

// The handshake test repeats this value literally in its expected Connect packet, so the two must
// change together.
constexpr const char* kUuid = "00112233445566778899aabbccddeeff";

// The raw ReceivedItems packets in the item index test spell out these defaults (location 100,
// player 2, flags 1), so an entry sent again is equal to the one the server's own list holds.
ServerItem Item(int64_t id, int64_t location = 100, int player = 2, int flags = 1) {
  return ServerItem{id, location, player, flags};
}

std::vector<int64_t> ItemIds(const std::vector<NetworkItem>& items) {
  std::vector<int64_t> ids;
  for (const auto& item : items) ids.push_back(item.item);
  return ids;
}

// The index is an item's position in the slot's list. Comparing it batch by batch shows whether
// the client carried on counting (2 after 0 and 1) or started again from 0.
std::vector<int64_t> Indexes(const std::vector<NetworkItem>& items) {
  std::vector<int64_t> indexes;
  for (const auto& item : items) indexes.push_back(item.index);
  return indexes;
}

std::unique_ptr<APClient> MakeClient(const APTestServer& server,
                                     APClientTimings timings = FastTimings()) {
  return std::make_unique<APClient>(kUuid, "Lingo", server.address(), "", timings);
}

// An open socket is not enough for this: after a refusal the socket stays open while the state is
// kRoomInfo.
bool IsConnected(const APClient& client) { return client.state() == APClientState::kSlotConnected; }

TEST(APClientTest, HandshakeDeliversSlotDataNumbersCheckedLocationsAndItems) {
  ServerOptions options;
  options.slots[0].team = 0;
  // Slot 3 and team 0 differ from the -1 that get_team_number gives before a connection, so the
  // check inside the handler shows that both numbers really came from the server.
  options.slots[0].slot = 3;
  options.slots[0].slot_data = {{"shuffle_doors", 2}, {"sunwarp_permutation", {1, 2, 3}}};
  options.slots[0].checked_locations = {444400010, 444400011};
  // The first item is a piece of starting inventory (location -2, sender 0) and the second was
  // found by another slot, so both kinds of sender pass through the client here.
  options.slots[0].items = {Item(444400001, -2, 0, 0), Item(444400002, 444400099, 3, 1)};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);

  // Nothing has been polled yet, so the client cannot have handled a RoomInfo. The single Connect
  // counted at the end of the test shows that this refused call sent nothing either.
  EXPECT_FALSE(client->ConnectSlot("Player", "", 7, {"Tracker"}, {0, 4, 0})) << "no RoomInfo yet";
  EXPECT_EQ(client->get_team_number(), -1);
  // Items are the last of the four expected events, so the whole sequence is recorded once this
  // wait ends.
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.Count("items_received") == 1; }));

  EXPECT_EQ(recorder.events, (std::vector<std::string>{"room_info", "slot_connected",
                                                       "location_checked", "items_received"}));
  EXPECT_EQ(recorder.connect_results, std::vector<bool>{true});
  EXPECT_EQ(recorder.slot_data.at(0), options.slots[0].slot_data);
  // The pair was read inside the slot-connected handler, which proves that the numbers are set
  // before that handler runs and not only after the poll returns.
  EXPECT_EQ(recorder.team_and_slot.at(0), (std::pair<int, int>{0, 3}));
  EXPECT_EQ(recorder.checked.at(0), (std::vector<int64_t>{444400010, 444400011}));
  const auto& items = recorder.items.at(0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].item, 444400001);
  EXPECT_EQ(items[0].location, -2);
  EXPECT_EQ(items[0].player, 0);
  EXPECT_EQ(items[1].location, 444400099);
  EXPECT_EQ(items[1].player, 3);
  EXPECT_EQ(items[1].flags, 1);
  EXPECT_EQ(Indexes(items), (std::vector<int64_t>{0, 1}));
  EXPECT_TRUE(IsConnected(*client));

  auto connects = server.ReceivedCommands("Connect");
  ASSERT_EQ(connects.size(), 1u);
  // Both sides are compared as parsed JSON, so the order of keys does not matter, but a missing or
  // extra field fails the test.
  EXPECT_EQ(connects[0], json::parse(R"({"cmd": "Connect", "password": "", "game": "Lingo",
      "name": "Player", "uuid": "00112233445566778899aabbccddeeff",
      "version": {"major": 0, "minor": 4, "build": 0, "class": "Version"},
      "items_handling": 7, "tags": ["Tracker"], "slot_data": true})"));
}

TEST(APClientTest, NoItemsMeansNoItemsHandlerAndTheSlotStillConnects) {
  APTestServer server;
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  ASSERT_TRUE(PollUntil(*client, [&] { return IsConnected(*client); }));
  // The wait above ends as soon as the state changes. These extra polls give a wrongly sent items
  // call the time to show up.
  PollFor(*client, 100ms);
  EXPECT_EQ(recorder.Count("items_received"), 0);
  // The expected value is one call with an empty list, not zero calls: the checked-locations
  // handler runs at connection even when nothing is checked.
  EXPECT_EQ(recorder.checked, std::vector<std::vector<int64_t>>{{}});
}

TEST(APClientTest, EachRefusalReachesTheHandlerAndTheSocketStaysOpen) {
  struct Case {
    const char* what;
    std::string room_password;
    Login login;
    std::array<int, 3> minimum_version;
    // Listed in alphabetical order, because the test sorts the received errors before it compares
    // them.
    std::vector<std::string> errors;
  };
  // Builds a Login from the fields that vary between cases and leaves the tags at their default.
  auto login = [](std::string name, std::string password, int items_handling, APVersion version) {
    Login result;
    result.name = std::move(name);
    result.password = std::move(password);
    result.items_handling = items_handling;
    result.version = version;
    return result;
  };
  const std::vector<Case> cases = {
      {"wrong password",
       "secret",
       login("Player", "guess", 7, {0, 4, 0}),
       {0, 1, 6},
       {"InvalidPassword"}},
      {"unknown slot name (names are case-sensitive)",
       "",
       login("player", "", 7, {0, 4, 0}),
       {0, 1, 6},
       {"InvalidSlot"}},
      {"unknown slot and wrong password",
       "secret",
       login("Nobody", "", 7, {0, 4, 0}),
       {0, 1, 6},
       {"InvalidPassword", "InvalidSlot"}},
      {"version below the slot's minimum",
       "",
       login("Player", "", 7, {0, 4, 0}),
       {0, 5, 0},
       {"IncompatibleVersion"}},
      {"own-world items without remote ones",
       "",
       login("Player", "", 2, {0, 4, 0}),
       {0, 1, 6},
       {"InvalidItemsHandling"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerOptions options;
    options.password = c.room_password;
    options.minimum_version = c.minimum_version;
    APTestServer server(options);
    auto client = MakeClient(server);
    Recorder recorder;
    recorder.Attach(*client, c.login);
    ASSERT_TRUE(PollUntil(*client, [&] { return recorder.Count("slot_refused") == 1; }));
    auto errors = recorder.refusals.at(0);
    // Sorting makes the comparison independent of the order in which the server lists its reasons,
    // which matters for the case with two errors.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, c.errors);
    // A client that closed its socket after the refusal would do so during these polls, and the
    // three checks below would then fail.
    PollFor(*client, 50ms);
    EXPECT_EQ(client->state(), APClientState::kRoomInfo);
    EXPECT_EQ(recorder.Count("socket_disconnected"), 0);
    EXPECT_EQ(server.open_connections(), 1);
  }
}

TEST(APClientTest, WrongGameIsRefused) {
  APTestServer server;
  // Built directly because MakeClient fixes the game name to "Lingo".
  auto client = std::make_unique<APClient>(kUuid, "Not Lingo", server.address(), "", FastTimings());
  Recorder recorder;
  recorder.Attach(*client);
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.Count("slot_refused") == 1; }));
  EXPECT_EQ(recorder.refusals.at(0), std::vector<std::string>{"InvalidGame"});
}

TEST(APClientTest, AfterARefusalTheClientDoesNotReconnectWhenTheSocketEnds) {
  struct Case {
    const char* what;
    bool server_closes;  // otherwise the server says nothing more and the client gives up on it
  };
  for (const Case& c :
       {Case{"the server closes the socket", true}, Case{"the socket goes silent", false}}) {
    SCOPED_TRACE(c.what);
    ServerOptions options;
    options.password = "secret";
    APTestServer server(options);
    APClientTimings timings = FastTimings();
    // A keepalive interval of 60 s lies far beyond the test, so no keepalive exchange breaks the
    // silence, and the client gives up on the socket after 300 ms without traffic.
    if (!c.server_closes) {
      timings.keepalive_interval = 60s;
      timings.silence_limit = 300ms;
    }
    auto client = MakeClient(server, timings);
    Recorder recorder;
    recorder.Attach(*client);
    ASSERT_TRUE(PollUntil(*client, [&] { return recorder.Count("slot_refused") == 1; }));

    std::vector<bool> reconnecting;
    // will_reconnect is read inside the handler because that is where a user of the client has to
    // decide what to tell the player. Handlers run only from poll, so installing the hook here,
    // before the next poll, cannot miss the event.
    recorder.then["socket_disconnected"] = [&] {
      reconnecting.push_back(client->will_reconnect());
    };
    if (c.server_closes) server.DropClients();
    ASSERT_TRUE(PollUntil(*client, [&] { return recorder.Count("socket_disconnected") == 1; }));
    EXPECT_EQ(reconnecting, std::vector<bool>{false});
    // Five times the first delay of 100 ms is 500 ms, enough for a client that still retried to be
    // accepted a second time and raise the count below to 2.
    PollFor(*client, FastTimings().reconnect_delay * 5);
    EXPECT_EQ(server.connections_accepted(), 1);
    EXPECT_EQ(recorder.Count("slot_refused"), 1);
    EXPECT_EQ(recorder.Count("slot_disconnected"), 0) << "the slot was never accepted";
    EXPECT_EQ(client->state(), APClientState::kDisconnected);
  }
}

TEST(APClientTest, ASecondConnectAfterARefusalCanSucceed) {
  ServerOptions options;
  options.password = "secret";
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  // The hook runs inside the slot-refused handler, so this also covers calling ConnectSlot from
  // within a poll. The first attempt, made by the room-info handler, carries the empty default
  // password and is refused.
  recorder.then["slot_refused"] = [&] {
    recorder.connect_results.push_back(
        client->ConnectSlot("Player", "secret", 7, {"Tracker"}, {0, 4, 0}));
  };
  ASSERT_TRUE(PollUntil(*client, [&] { return IsConnected(*client); }));
  // Both calls return true although the first login was refused: the result says that the Connect
  // went out, not that the server accepted it.
  EXPECT_EQ(recorder.connect_results, (std::vector<bool>{true, true}));
  EXPECT_EQ(server.connections_accepted(), 1);
}

TEST(APClientTest, ItemIndexRulesAppendResendGapMalformedAndShrink) {
  ServerOptions options;
  options.slots[0].items = {Item(1), Item(2)};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  // Counts calls of the items handler, so each wait below stands for exactly one further delivery,
  // and a surplus delivery would shift the batches that follow.
  auto batches = [&] { return recorder.items.size(); };
  ASSERT_TRUE(PollUntil(*client, [&] { return batches() == 1; }));
  EXPECT_EQ(Indexes(recorder.items[0]), (std::vector<int64_t>{0, 1}));

  // Appended at the index the client expects.
  server.SendItems({Item(3)});
  ASSERT_TRUE(PollUntil(*client, [&] { return batches() == 2; }));
  EXPECT_EQ(ItemIds(recorder.items[1]), std::vector<int64_t>{3});
  EXPECT_EQ(Indexes(recorder.items[1]), std::vector<int64_t>{2});

  // The whole list again from index 0: only the new tail is handed over.
  server.SendItems({Item(4)}, /*announce=*/false);
  // Item 4 was added to the server's list without an announcement, so this packet is what delivers
  // it. The client already holds three items, so entries 0 to 2 are skipped and only the entry at
  // index 3 is new.
  server.SendRaw(R"([{"cmd":"ReceivedItems","index":0,"items":[)"
                 R"({"item":1,"location":100,"player":2,"flags":1},)"
                 R"({"item":2,"location":100,"player":2,"flags":1},)"
                 R"({"item":3,"location":100,"player":2,"flags":1},)"
                 R"({"item":4,"location":100,"player":2,"flags":1}]}])");
  ASSERT_TRUE(PollUntil(*client, [&] { return batches() == 3; }));
  EXPECT_EQ(ItemIds(recorder.items[2]), std::vector<int64_t>{4});
  EXPECT_EQ(Indexes(recorder.items[2]), std::vector<int64_t>{3});

  // A gap is not applied; the client asks for the full list and takes its tail.
  server.SendItems({Item(5)}, /*announce=*/false);
  // The client holds four items and expects index 4, so index 9 leaves a hole. Item 99 must not be
  // delivered. The answer to the Sync lists five items, of which the first four are known, leaving
  // item 5 at index 4.
  server.SendRaw(R"([{"cmd":"ReceivedItems","index":9,"items":[)"
                 R"({"item":99,"location":100,"player":2,"flags":1}]}])");
  ASSERT_TRUE(PollUntil(*client, [&] { return batches() == 4; }));
  EXPECT_EQ(ItemIds(recorder.items[3]), std::vector<int64_t>{5});
  EXPECT_EQ(Indexes(recorder.items[3]), std::vector<int64_t>{4});
  EXPECT_EQ(server.ReceivedCommands("Sync").size(), 1u);

  // A malformed packet is rejected whole, and a Sync repairs the count.
  LogCapture log;
  server.SendItems({Item(6)}, /*announce=*/false);
  // Index 5 is the expected one and the first entry is valid, but the second has a string as its
  // id. Item 6 therefore has to come from the answer to a second Sync, not from the good half of
  // this packet.
  server.SendRaw(R"([{"cmd":"ReceivedItems","index":5,"items":[)"
                 R"({"item":6,"location":100,"player":2,"flags":1},)"
                 R"({"item":"7","location":100,"player":2,"flags":1}]}])");
  ASSERT_TRUE(PollUntil(*client, [&] { return batches() == 5; }));
  EXPECT_EQ(ItemIds(recorder.items[4]), std::vector<int64_t>{6});
  EXPECT_EQ(server.ReceivedCommands("Sync").size(), 2u);
  auto lines = log.Lines();
  // The log line must name the faulty entry by its position, here items[1], the one whose id is a
  // string.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("dropped a ReceivedItems packet") != std::string::npos &&
           line.find("items[1]") != std::string::npos;
  })) << testing::PrintToString(lines);

  // A list that shrank cannot be counted on: the client reconnects and counts afresh.
  server.SendRaw(R"([{"cmd":"ReceivedItems","index":0,"items":[)"
                 R"({"item":1,"location":100,"player":2,"flags":1}]}])");
  // The client has counted six items and is shown a list of one. The server still holds all six,
  // so the new connection delivers them in one batch with indexes from 0 to 5.
  ASSERT_TRUE(PollUntil(*client, [&] { return batches() == 6; }));
  EXPECT_EQ(ItemIds(recorder.items[5]), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Indexes(recorder.items[5]), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(recorder.Count("socket_disconnected"), 1);
  EXPECT_EQ(recorder.Count("room_info"), 2);
}

TEST(APClientTest, RoomUpdateCheckedLocationsReachTheHandler) {
  APTestServer server;
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  ASSERT_TRUE(PollUntil(*client, [&] { return IsConnected(*client); }));
  // This update has no checked locations and must not reach the handler. If it did, it would
  // become the second recorded call and the comparison below would fail.
  server.SendPacket({{"cmd", "RoomUpdate"}, {"hint_points", 5}});
  // The negative id shows that the client hands ids over as they come, without filtering them.
  server.SendCheckedLocations({444400020, -3});
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.checked.size() == 2; }));
  EXPECT_EQ(recorder.checked[1], (std::vector<int64_t>{444400020, -3}));
}

TEST(APClientTest, GetAnswersWithNullForUnsetKeysAndSetNotifyBringsSetReplies) {
  ServerOptions options;
  options.data_storage["Lingo_1_Achievement|The Seeker"] = true;
  options.data_storage["_read_client_status_0_1"] = 20;
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  const std::vector<std::string> keys = {"Lingo_1_Achievement|The Seeker", "Lingo_1_Hunt|123",
                                         "_read_client_status_0_1"};
  std::vector<bool> early;
  // Recorder notes the event, and with it runs this hook, before its room-info handler calls
  // ConnectSlot, so both requests are made too early and must return false.
  recorder.then["room_info"] = [&] { early = {client->Get(keys), client->SetNotify(keys)}; };
  std::vector<bool> sent;
  // Subscribing before asking leaves no gap: a value that changes between the two requests still
  // arrives as a SetReply.
  recorder.then["slot_connected"] = [&] { sent = {client->SetNotify(keys), client->Get(keys)}; };
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.retrieved.size() == 1; }));
  EXPECT_EQ(early, (std::vector<bool>{false, false})) << "the slot was not connected yet";
  EXPECT_EQ(sent, (std::vector<bool>{true, true}));
  // The key that was never set is present with a null value, so a caller can tell an unset key
  // from one that was not answered.
  EXPECT_EQ(recorder.retrieved[0],
            (std::map<std::string, json>{{"Lingo_1_Achievement|The Seeker", true},
                                         {"Lingo_1_Hunt|123", nullptr},
                                         {"_read_client_status_0_1", 20}}));
  EXPECT_EQ(server.ReceivedCommands("Get").at(0)["keys"], json(keys));

  server.SetDataStorage("_read_client_status_0_1", 30);
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.set_replies.size() == 1; }));
  EXPECT_EQ(recorder.set_replies[0].key, "_read_client_status_0_1");
  EXPECT_EQ(recorder.set_replies[0].value, 30);
  EXPECT_EQ(recorder.set_replies[0].original, 20);

  // The read-only status keys come without original_value, and newer servers add a slot.
  server.SendPacket(
      {{"cmd", "SetReply"}, {"key", "Lingo_1_Hunt|123"}, {"value", true}, {"slot", 1}});
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.set_replies.size() == 2; }));
  EXPECT_EQ(recorder.set_replies[1].value, true);
  // A missing original_value is handed over as a JSON null and does not cause the packet to be
  // dropped.
  EXPECT_TRUE(recorder.set_replies[1].original.is_null());

  // A tracker only reads: no LocationChecks, StatusUpdate or Set ever leaves it.
  for (const auto& received : server.Received()) {
    // This is a list of permitted commands, so a command added to the client later fails here
    // until it is allowed on purpose.
    EXPECT_TRUE(received.packet["cmd"] == "Connect" || received.packet["cmd"] == "Get" ||
                received.packet["cmd"] == "SetNotify")
        << received.packet.dump();
  }
}

TEST(APClientTest, ServerDropAndRestartRepeatTheWholeExchange) {
  ServerOptions options;
  options.slots[0].items = {Item(1), Item(2)};
  options.slots[0].checked_locations = {7};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  // Items end the exchange, so the connection is dropped only after a complete session has been
  // recorded. An earlier drop would make the event list below depend on timing.
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 1; }));

  std::vector<bool> reconnecting;
  recorder.then["socket_disconnected"] = [&] { reconnecting.push_back(client->will_reconnect()); };
  server.DropClients();
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 2; }));
  EXPECT_EQ(reconnecting, std::vector<bool>{true});
  const std::vector<std::string> one_session = {"room_info", "slot_connected", "location_checked",
                                                "items_received"};
  std::vector<std::string> expected = one_session;
  // The slot is reported lost before the socket that carried it, and both come before the new
  // RoomInfo.
  expected.push_back("slot_disconnected");
  expected.push_back("socket_disconnected");
  expected.insert(expected.end(), one_session.begin(), one_session.end());
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(Indexes(recorder.items[1]), (std::vector<int64_t>{0, 1})) << "counted from zero again";
  EXPECT_EQ(server.ReceivedCommands("Connect").size(), 2u);

  // Stopped for several reconnect delays, then back on the same port. The waits double up to
  // the cap while the server is away.
  LogCapture log;
  auto waits = [&] {
    std::vector<std::string> found;
    for (const auto& line : log.Lines()) {
      auto at = line.find("next connection attempt in ");
      // 27 is the length of the searched text with its trailing space, so a line ending in
      // "attempt in 0.1 s" yields "0.1 s". It must change along with the text.
      if (at != std::string::npos) found.push_back(line.substr(at + 27));
    }
    return found;
  };
  server.Stop();
  ASSERT_TRUE(PollUntil(*client, [&] { return waits().size() >= 4; }))
      << testing::PrintToString(log.Lines());
  // One disconnect comes from DropClients and one from Stop. The failed attempts made while the
  // server is away add none, since no socket was open.
  EXPECT_EQ(recorder.Count("socket_disconnected"), 2);
  EXPECT_FALSE(IsConnected(*client));
  auto seen = waits();
  // With FastTimings the delay starts at 100 ms and doubles to 200 and 400 ms. The next doubling
  // would give 800 ms, which the cap holds at 400. Only the first four waits are compared, since
  // more may have been logged by now.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"0.1 s", "0.2 s", "0.4 s", "0.4 s"}));
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 3; }));
  EXPECT_TRUE(IsConnected(*client));

  // A successful open starts the delay afresh.
  LogCapture after;
  server.DropClients();
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 4; }));
  auto lines = after.Lines();
  // The last waits before the restart were 0.4 s, so a delay that had not been reset would show a
  // longer time here. The separate capture keeps the 0.1 s lines from earlier in the test out of
  // the search.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("next connection attempt in 0.1 s") != std::string::npos;
  }));
}

TEST(APClientTest, ResetStopsEveryHandler) {
  ServerOptions options;
  options.slots[0].items = {Item(1)};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 1; }));
  // A copy, so that events added after the reset show up as a difference.
  auto seen = recorder.events;

  client->reset();
  server.SendItems({Item(2)});
  server.SendCheckedLocations({5});
  server.SetDataStorage("key", 1);
  server.DropClients();
  // Half a second is five times the first reconnect delay, so the check of accepted connections
  // below also rules out a late reconnect.
  PollFor(*client, 500ms);
  EXPECT_EQ(recorder.events, seen);
  EXPECT_EQ(client->state(), APClientState::kDisconnected);
  EXPECT_FALSE(client->will_reconnect());
  EXPECT_FALSE(client->Get({"key"}));
  EXPECT_EQ(server.connections_accepted(), 1);
}

TEST(APClientTest, ResetInsideAHandlerStopsTheRestOfTheDispatch) {
  ServerOptions options;
  options.slots[0].items = {Item(1)};
  options.slots[0].checked_locations = {7};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  // The reset happens while the client is still working through the connection it has just
  // accepted. Location 7 and item 1 are what it would have delivered next.
  recorder.then["slot_connected"] = [&] { client->reset(); };
  PollFor(*client, 500ms);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"room_info", "slot_connected"}));
}

TEST(APClientTest, AnExceptionFromAHandlerLeavesThePollAndTheRestFollows) {
  ServerOptions options;
  options.slots[0].items = {Item(1)};
  options.slots[0].checked_locations = {7};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  bool thrown = false;
  recorder.then["slot_connected"] = [&] {
    // Throws once only, so the polls that follow can finish the exchange.
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("handler failure");
    }
  };
  bool caught = false;
  // PollUntil does not catch what poll throws, so the test needs a loop of its own that survives
  // the exception and goes on polling.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (recorder.items.empty() && std::chrono::steady_clock::now() < deadline) {
    try {
      client->poll();
    } catch (const std::runtime_error&) {
      caught = true;
    }
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(caught);
  // slot_connected appears once: the event whose handler threw is not repeated, and the later
  // polls continue with the events after it.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"room_info", "slot_connected",
                                                       "location_checked", "items_received"}));
  EXPECT_TRUE(IsConnected(*client));
}

TEST(APClientTest, ConnectSlotWhileConnectedReopensTheSocket) {
  ServerOptions options;
  options.slots[0].items = {Item(1)};
  APTestServer server(options);
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 1; }));

  // The return value is false because this call does not log in itself. The login happens on the
  // new socket, when the recorder's room-info handler calls ConnectSlot again.
  EXPECT_FALSE(client->ConnectSlot("Player", "", 7, {"Tracker"}, {0, 4, 0}));
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.items.size() == 2; }));
  EXPECT_EQ(recorder.Count("slot_disconnected"), 1);
  EXPECT_EQ(recorder.Count("room_info"), 2);
  EXPECT_EQ(server.connections_accepted(), 2);
  EXPECT_EQ(Indexes(recorder.items[1]), std::vector<int64_t>{0});
}

TEST(APClientTest, SilentServersAreLeftAndTriedAgain) {
  struct Case {
    const char* what;
    bool send_room_info;
    bool answer_connect;
    // Contains the time-out as the client prints it, so "0.3 s" here has to agree with the 300 ms
    // set in the loop.
    const char* log_line;
  };
  for (const Case& c :
       {Case{"no RoomInfo", false, true, "no RoomInfo within 0.3 s"},
        Case{"no answer to Connect", true, false, "no answer to Connect within 0.3 s"}}) {
    SCOPED_TRACE(c.what);
    ServerOptions options;
    options.send_room_info = c.send_room_info;
    options.answer_connect = c.answer_connect;
    APTestServer server(options);
    APClientTimings timings = FastTimings();
    timings.room_info_timeout = 300ms;
    timings.connect_reply_timeout = 300ms;
    // Starts before the client exists, so the lines of its very first attempt are captured.
    LogCapture log;
    auto client = MakeClient(server, timings);
    Recorder recorder;
    recorder.Attach(*client);
    // A second accepted connection is the proof that the client gave up on the silent one: about
    // 300 ms of waiting and then a 100 ms reconnect delay.
    ASSERT_TRUE(PollUntil(*client, [&] { return server.connections_accepted() >= 2; }));
    auto lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(c.log_line) != std::string::npos;
    })) << testing::PrintToString(lines);
    EXPECT_GE(recorder.Count("socket_disconnected"), 1);
    EXPECT_EQ(recorder.Count("slot_disconnected"), 0);
  }
}

TEST(APClientTest, AFloodIsHandledInBoundedPortionsAndInOrder) {
  APTestServer server;
  auto client = MakeClient(server);
  Recorder recorder;
  recorder.Attach(*client);
  ASSERT_TRUE(PollUntil(*client, [&] { return IsConnected(*client); }));
  // The calls made while connecting are not part of the flood, so packet i is expected at position
  // first + i.
  const std::size_t first = recorder.checked.size();

  constexpr int kPackets = 10000;
  json frame = json::array();
  for (int i = 0; i < kPackets; ++i) {
    // Chatter that has no handler in Recorder is mixed in, so the frame holds 20000 packets of
    // which half can be seen by the test.
    frame.push_back({{"cmd", "PrintJSON"}, {"data", {{{"text", "chatter"}}}}});
    frame.push_back({{"cmd", "RoomUpdate"}, {"checked_locations", {i}}});
  }
  server.SendRaw(frame.dump());
  // Wait for the first of them, then look at what one poll handles.
  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.checked.size() > first; }));
  std::size_t before = recorder.checked.size();
  client->poll();
  std::size_t in_one_poll = recorder.checked.size() - before;
  // Were the whole frame handled in a single poll, nothing would be left for this one and the
  // count would be 0. The upper bound of 5000 then shows that one poll stops well before the end.
  EXPECT_GT(in_one_poll, 0u);
  EXPECT_LT(in_one_poll, static_cast<std::size_t>(kPackets) / 2);

  ASSERT_TRUE(PollUntil(*client, [&] { return recorder.checked.size() == first + kPackets; }));
  for (int i = 0; i < kPackets; ++i) {
    // ASSERT ends the test at the first packet out of order, where EXPECT could report thousands
    // of failures.
    ASSERT_EQ(recorder.checked[first + static_cast<std::size_t>(i)], std::vector<int64_t>{i});
  }
}

TEST(APClientTest, AnAddressThatCannotWorkIsReportedAndNeverTried) {
  LogCapture log;
  // The space in the host name makes the address unusable. No server or handler is needed, since
  // the outcome shows in the state and the log, and the capture above is already running when the
  // client is built.
  APClient client(kUuid, "Lingo", "ws://host name:1", "", FastTimings());
  PollFor(client, 50ms);
  EXPECT_EQ(client.state(), APClientState::kDisconnected);
  auto lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("cannot connect to \"ws://host name:1\"") != std::string::npos;
  })) << testing::PrintToString(lines);
}

}  // namespace
}  // namespace ap_client_test
