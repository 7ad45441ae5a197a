// Hint requests against the test server on 127.0.0.1: what a hint costs and what the slot has, as
// RoomInfo, Connected and RoomUpdate say; the chat command sent; a request refused for lack of
// points and one refused while the tracker may send nothing, neither of which reaches the server.

#include <string>
#include <vector>

#include "connection/ap_state.h"
#include "slot_state/slot_state.h"
#include "tests/connection/lifecycle_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"

namespace lifecycle_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerOptions;
using nlohmann::json;

class HintRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame().Clear();
    GetAPState().SetSendingAllowed(true);
  }
  void TearDown() override {
    GetAPState().SetSendingAllowed(false);
    GetAPState().Disconnect();
    GetSlotState().ResetSlotState();
  }
};

std::vector<std::string> SaidTexts(const APTestServer& server) {
  std::vector<std::string> texts;
  for (const json& say : server.ReceivedCommands("Say")) texts.push_back(say.value("text", ""));
  return texts;
}

TEST_F(HintRequestTest, AHintCostsWhatTheServerSaysAndIsSentOnlyWhenItCanBePaid) {
  ServerOptions options;
  // A hint costs 100% of the slot's three locations.
  options.hint_cost = 100;
  options.location_check_points = 2;
  options.slots[0].missing_locations = {100, 101, 102};
  options.slots[0].connected_fields = {{"hint_points", 5}};
  APTestServer server(options);
  APConnect(server.address(), "Player", "");

  const HintPoints points = GetAPState().GetHintPoints();
  EXPECT_EQ(points, (HintPoints{100, 2, 5, 3}));
  EXPECT_EQ(HintCost(points), 3);

  const HintRequest item{HintRequest::Kind::kItem, "Puzzle Skip"};
  const HintRequest location{HintRequest::Kind::kLocation, "Starting Room - HI"};
  EXPECT_EQ(GetAPState().RequestHint(item), std::nullopt);
  ASSERT_TRUE(WaitUntil([&] { return SaidTexts(server).size() == 1; }));
  EXPECT_EQ(SaidTexts(server), (std::vector<std::string>{"!hint Puzzle Skip"}));
  ASSERT_TRUE(Frame().WaitForStatus("Asked the server where Puzzle Skip is."));

  // The server charges the hint: two points left, one short of the next.
  server.SendPacket({{"cmd", "RoomUpdate"}, {"hint_points", 2}});
  ASSERT_TRUE(WaitUntil([] { return GetAPState().GetHintPoints().points == 2; }));
  EXPECT_EQ(GetAPState().RequestHint(location),
            "Not enough hint points: a hint costs 3 points, and the slot has 2. Each location "
            "checked earns 2 points.");

  // A check earns enough again; a location's hint goes as its own command.
  server.SendPacket({{"cmd", "RoomUpdate"}, {"checked_locations", {100}}, {"hint_points", 4}});
  ASSERT_TRUE(WaitUntil([] { return GetAPState().GetHintPoints().points == 4; }));
  EXPECT_EQ(GetAPState().RequestHint(location), std::nullopt);
  ASSERT_TRUE(WaitUntil([&] { return SaidTexts(server).size() == 2; }));
  EXPECT_EQ(SaidTexts(server).back(), "!hint_location Starting Room - HI");

  // Tracker only: nothing is sent, however many points there are.
  GetAPState().SetSendingAllowed(false);
  EXPECT_EQ(GetAPState().RequestHint(item),
            "Hint requests are switched off: the tracker sends the server nothing but what "
            "following the slot needs (File > Settings).");
  // Refused before anything is handed to the network thread.
  EXPECT_EQ(SaidTexts(server).size(), 2u);
}

TEST_F(HintRequestTest, NoRequestGoesOutBeforeTheServerHasSaidWhatTheSlotHas) {
  ServerOptions options;
  options.slots[0].missing_locations = {100};
  // A server that names no points: the test server's Connected without them.
  options.slots[0].connected_fields = {{"hint_points", nullptr}};
  APTestServer server(options);
  APConnect(server.address(), "Player", "");
  EXPECT_EQ(GetAPState().GetHintPoints().points, std::nullopt);
  EXPECT_EQ(GetAPState().RequestHint({HintRequest::Kind::kItem, "Puzzle Skip"}),
            "The server has not said yet what a hint costs or how many hint points the slot has.");
  GetAPState().Disconnect();
  EXPECT_EQ(GetAPState().RequestHint({HintRequest::Kind::kItem, "Puzzle Skip"}),
            "The slot is not connected to the server.");
  EXPECT_TRUE(server.ReceivedCommands("Say").empty());
}

}  // namespace
}  // namespace lifecycle_test
