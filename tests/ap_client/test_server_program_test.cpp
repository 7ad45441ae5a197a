// vantrel-test-server as the separate process other tests drive: its slot file, its port line,
// each of its commands, seen from a real client.

#include <gtest/gtest.h>

#include "connection/ap_client/ap_client.h"
#include "tests/ap_client/client_fixture.h"
#include "tests/support/ap_server/test_server_process.h"

namespace ap_client_test {
namespace {

TEST(TestServerProgramTest, ServesTheSlotFileAndFollowsEveryCommand) {
  // The items come in both forms the slot file takes, a bare id and an object with every field.
  json slot = {
      {"name", "Tester"},
      {"password", "pw"},
      {"team", 0},
      {"slot", 4},
      {"slot_data", {{"shuffle_doors", 1}}},
      {"items", {444400001, {{"item", 444400002}, {"location", 17}, {"player", 2}, {"flags", 1}}}},
      {"checked_locations", {9}},
      {"data_storage", {{"Lingo_4_Hunt|1", true}}}};
  ap_test::TestServerProcess server(VANTREL_TEST_SERVER, slot);
  ASSERT_TRUE(server.started()) << testing::PrintToString(server.lines());

  APClient client("uuid", "Lingo", server.address(), "", FastTimings());
  Recorder recorder;
  Login login;
  login.name = "Tester";
  login.password = "pw";
  recorder.Attach(client, login);
  // The subscription goes out only once the slot is connected, and again after each reconnect.
  recorder.then["slot_connected"] = [&] { client.SetNotify({"Lingo_4_Hunt|1"}); };
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.items.size() == 1; }));
  EXPECT_EQ(recorder.team_and_slot.at(0), (std::pair<int, int>{0, 4}));
  EXPECT_EQ(recorder.slot_data.at(0), slot["slot_data"]);
  EXPECT_EQ(recorder.checked.at(0), std::vector<int64_t>{9});
  ASSERT_EQ(recorder.items[0].size(), 2u);
  EXPECT_EQ(recorder.items[0][1].location, 17);
  EXPECT_FALSE(server.WaitForLine("open ").empty());
  std::string connect = server.WaitForLine("recv Connect ");
  ASSERT_FALSE(connect.empty());
  // "recv Connect " is 13 characters long; the rest of the line is the packet as JSON.
  EXPECT_EQ(json::parse(connect.substr(13))["name"], "Tester");

  ASSERT_TRUE(server.Command("items 444400003"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.items.size() == 2; }));
  EXPECT_EQ(recorder.items[1].at(0).item, 444400003);
  // The slot file's two items have the indexes 0 and 1, so the new one continues at 2.
  EXPECT_EQ(recorder.items[1].at(0).index, 2);

  ASSERT_TRUE(server.Command("checked 10 11"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.checked.size() == 2; }));
  EXPECT_EQ(recorder.checked[1], (std::vector<int64_t>{10, 11}));

  // The server must have read SetNotify before the value changes, or the client would not yet be
  // subscribed and no reply would come.
  ASSERT_FALSE(server.WaitForLine("recv SetNotify ").empty());
  ASSERT_TRUE(server.Command("set Lingo_4_Hunt|1 false"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.set_replies.size() == 1; }));
  EXPECT_EQ(recorder.set_replies[0].value, false);
  // The original value is the one data_storage held in the slot file.
  EXPECT_EQ(recorder.set_replies[0].original, true);

  ASSERT_TRUE(server.Command(R"(raw [{"cmd":"RoomUpdate","checked_locations":[12]}])"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.checked.size() == 3; }));

  ASSERT_TRUE(server.Command("drop"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("slot_connected") == 2; }));
  ASSERT_TRUE(server.Command("stop"));
  // The second disconnect is the one from "stop"; the first came from "drop", after which the
  // client reconnected by itself.
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("socket_disconnected") == 2; }));
  ASSERT_TRUE(server.Command("start"));
  ASSERT_TRUE(PollUntil(client, [&] { return recorder.Count("slot_connected") == 3; }));
  // A reconnect delivers the whole list again: two items from the slot file and the one added by
  // command.
  EXPECT_EQ(recorder.items.back().size(), 3u) << "the new item is part of the slot's list";

  // Refused commands must not end the program, which the exit code 0 from Quit confirms.
  EXPECT_FALSE(server.Command("bogus"));
  EXPECT_FALSE(server.Command("set key {not json"));
  EXPECT_EQ(server.Quit(), 0);
}

TEST(TestServerProgramTest, ABadSlotFileEndsTheProgramWithAMessage) {
  // The slot file holds an array where an object is needed, so the program exits with 2 before it
  // serves anything.
  ap_test::TestServerProcess server(VANTREL_TEST_SERVER, json::array({1, 2}));
  EXPECT_FALSE(server.started());
  EXPECT_EQ(server.Quit(), 2);
}

}  // namespace
}  // namespace ap_client_test
