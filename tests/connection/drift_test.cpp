// The drift check as the program meets it, against the test server on 127.0.0.1 on the small
// world of tests/connection/world: a game with a location and an item that the world lacks is
// told once, with its Lingo data package compared, not again when the connection comes back, and
// again when another unknown item comes; a game that matches the world is told nothing.

#include <string>
#include <vector>

#include "connection/ap_state.h"
#include "slot_state/slot_state.h"
#include "tests/connection/lifecycle_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/slot_accessors.h"

namespace lifecycle_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerItem;
using ap_test::ServerOptions;
using nlohmann::json;

ServerItem Item(int64_t id) { return ServerItem{id, 7, 2, 0}; }

// The Lingo data package a server has for a game made with the loaded world.
json PackageOfTheWorld() {
  json items = json::object();
  for (const auto& [id, name] : GetWorldData().item_names) items[name] = id;
  json locations = json::object();
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      locations[location.server_location_name] = location.location_id;
    }
  }
  return {{"item_name_to_id", items}, {"location_name_to_id", locations}, {"checksum", "c0ffee"}};
}

class DriftTest : public ::testing::Test {
 protected:
  void SetUp() override { Frame().Clear(); }
  void TearDown() override {
    GetAPState().Disconnect();
    GetSlotState().ResetSlotState();
  }

  static size_t DriftEvents() { return Frame().EventsOf<DataDriftEvent>().size(); }

  // Waits for the drift check's summary line of the game, which every check writes once.
  static bool Checked(const LogCapture& log, const std::string& summary_end) {
    return WaitUntil([&] {
      for (const std::string& line : log.Lines()) {
        if (line.starts_with("Data check: the game was generated") && line.ends_with(summary_end)) {
          return true;
        }
      }
      return false;
    });
  }
};

TEST_F(DriftTest, AGameOfOtherDataIsToldOnceAndAgainWhenMoreIsUnknown) {
  ServerOptions options;
  options.slots[0].missing_locations = {100, 102, 4242};
  options.slots[0].items = {Item(444), Item(9001)};
  options.data_packages["Lingo"] = PackageOfTheWorld();
  APTestServer server(options);
  LogCapture log;
  APConnect(server.address(), "Player", "");

  const std::string notice =
      "This game was made with other Lingo data than the tracker's: 1 location and 1 item are "
      "unknown to it; the map may be wrong. See Help > Diagnostics.";
  ASSERT_TRUE(Frame().WaitForStatus(notice));
  const std::vector<DataDriftEvent> told = Frame().EventsOf<DataDriftEvent>();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].locations, 1u);
  EXPECT_EQ(told[0].items, 1u);
  EXPECT_EQ(told[0].options, 0u);
  const std::vector<std::string> lines = log.Lines();
  for (const char* expected : {"Data check: 1 location of the slot unknown to the world: 4242",
                               "Data check: 1 item received unknown to the world: 9001"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  const std::optional<DriftFindings> findings = GetAPState().GetDriftFindings();
  ASSERT_TRUE(findings);
  EXPECT_TRUE(findings->package_compared);
  EXPECT_EQ(findings->lingo_checksum, "c0ffee");

  // The same game on a new socket: nothing new to tell. The item sent after it comes after the
  // new socket's check.
  server.DropClients();
  ASSERT_TRUE(Frame().WaitForStatus(ConnectedStatus("Player", server.address()), 2));
  server.SendItems({Item(445)});
  ASSERT_TRUE(WaitUntil([] { return HasItem(445, 1); }));
  EXPECT_EQ(DriftEvents(), 1u);

  // Another item the world lacks: told with the new count.
  server.SendItems({Item(9002)});
  ASSERT_TRUE(WaitUntil([] { return DriftEvents() == 2; }));
  EXPECT_EQ(Frame().EventsOf<DataDriftEvent>()[1].items, 2u);
}

TEST_F(DriftTest, AGameOfTheWorldsDataIsToldNothingWithOrWithoutItsPackage) {
  for (const bool with_package : {true, false}) {
    SCOPED_TRACE(with_package ? "with the package" : "without a package on the server");
    Frame().Clear();
    ServerOptions options;
    options.slots[0].missing_locations = {100, 102};
    options.slots[0].items = {Item(444)};
    if (with_package) options.data_packages["Lingo"] = PackageOfTheWorld();
    APTestServer server(options);
    LogCapture log;
    APConnect(server.address(), "Player", "");
    EXPECT_TRUE(Checked(log, with_package
                                 ? "was compared name by name: nothing differs that the map "
                                   "depends on"
                                 : "could not be had, so only the slot's lists were compared: "
                                   "nothing differs that the map depends on"));
    EXPECT_EQ(DriftEvents(), 0u);
    GetAPState().Disconnect();
  }
}

}  // namespace
}  // namespace lifecycle_test

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new lifecycle_test::LifecycleEnvironment());
