// A connection attempt that gets no answer: a server that accepts the socket and never sends
// RoomInfo, waited for by Connect and by StartConnect. Each waits the full ten seconds, so each
// case is a test program of its own (chosen with GTEST_FILTER) and the two can run side by side.
// (A port where nothing listens is no time-out: the socket layer says so at once.)

#include <algorithm>
#include <chrono>

#include "connection/ap_state.h"
#include "tests/connection/lifecycle_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"

namespace lifecycle_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerOptions;
using Kind = RecordingFrame::Kind;

constexpr const char* kTimeout = "Timeout while connecting to Archipelago server.";

// Connects to `address` and checks the whole time-out: the wait, the texts and the box on the
// calling thread, and no client left behind.
void ExpectTimeOut(const std::string& address) {
  LogCapture log;
  auto start = std::chrono::steady_clock::now();
  APConnect(address, "Player", "secret");
  auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_GE(waited, 10s) << "a wait of ten seconds";
  EXPECT_LT(waited, 20s);
  EXPECT_EQ(Frame().Statuses(), (std::vector<std::string>{ConnectingStatus(address),
                                                          "Disconnected from Archipelago."}));
  EXPECT_EQ(LifecycleLines(log.Lines()),
            (std::vector<std::string>{"Initializing APState...",
                                      "Connecting to Archipelago server (" + address + ")...",
                                      "Destroying old AP client...", kTimeout}));
  auto boxes = Frame().CallsOf(Kind::kBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kTimeout);
  EXPECT_TRUE(boxes[0].on_test_thread) << "reported by Connect itself, on the calling thread";
  const auto failures = Frame().EventsOf<FailedEvent>();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].reason, FailedEvent::Reason::kTimeout);
  EXPECT_TRUE(Frame().CallsOf(Kind::kRedraw).empty());
  EXPECT_FALSE(GetAPState().HasClient());
}

TEST(ConnectTimeout, ServerThatNeverSendsRoomInfo) {
  ServerOptions options;
  options.send_room_info = false;
  APTestServer server(options);
  ExpectTimeOut(server.address());
  EXPECT_GE(server.connections_accepted(), 1);
  EXPECT_TRUE(WaitUntil([&] { return server.open_connections() == 0; }, 2s))
      << "the client's socket is closed with it";
}

// The window's way: StartConnect returns at once, and the network thread ends the attempt after the
// same ten seconds, queueing the box for the window.
TEST(ConnectTimeout, StartConnectThatGetsNoAnswer) {
  ServerOptions options;
  options.send_room_info = false;
  APTestServer server(options);
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  APStartConnect(server.address(), "Player", "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "no wait on the calling thread";
  EXPECT_TRUE(GetAPState().HasSession());
  ASSERT_TRUE(Frame().WaitForBox(20s));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 10s);
  EXPECT_LT(waited, 20s);
  EXPECT_EQ(Frame().Statuses(), (std::vector<std::string>{ConnectingStatus(server.address()),
                                                          "Disconnected from Archipelago."}));
  const auto boxes = Frame().CallsOf(Kind::kBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kTimeout);
  EXPECT_FALSE(boxes[0].on_test_thread) << "reported by the network thread";
  EXPECT_FALSE(GetAPState().HasClient());
  EXPECT_FALSE(GetAPState().HasSession());
  EXPECT_TRUE(WaitUntil([&] { return server.open_connections() == 0; }, 2s));
}

}  // namespace
}  // namespace lifecycle_test

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new lifecycle_test::LifecycleEnvironment());
