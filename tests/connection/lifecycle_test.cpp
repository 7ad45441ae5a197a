// APState following a slot on the test server on 127.0.0.1: the accepted connection with its
// texts, options and watched keys; refusals; a lost and regained connection; data-storage values;
// a second Connect; a handler that throws; the certificate file in the working directory.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "connection/ap_state.h"
#include "slot_state/slot_state.h"
#include "tests/connection/lifecycle_fixture.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/files.h"
#include "tests/support/slot_accessors.h"

namespace lifecycle_test {
namespace {

using ap_test::APTestServer;
using ap_test::ServerItem;
using ap_test::ServerOptions;
using ap_test::ServerSlot;
using nlohmann::json;
using Kind = RecordingFrame::Kind;

constexpr const char* kReconnecting = "Disconnected from Archipelago. Attempting to reconnect...";

// Whether some Connect of this program has already done the one-time set-up.
bool set_up_done = false;

// Connect as the main window does, noting that the one-time set-up has been done.
void ConnectTo(const std::string& server, const std::string& player, const std::string& password) {
  APConnect(server, player, password);
  set_up_done = true;
}

ServerItem Item(int64_t id) { return ServerItem{id, 7, 2, 0}; }

bool IsClientId(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Threads carrying the network thread's name. Threads that the network thread starts (the
// protocol client's name lookups) inherit it.
int ThreadsNamedNetwork() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    count += name == "vantrel-network";
  }
  return count;
}

int RedrawsOnTestThread() {
  int count = 0;
  for (const auto& call : Frame().CallsOf(Kind::kRedraw)) count += call.on_test_thread;
  return count;
}

bool ServerGot(const APTestServer& server, const std::string& cmd, size_t count = 1) {
  return WaitUntil([&] { return server.ReceivedCommands(cmd).size() >= count; });
}

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame().Clear();
    Frame().SetReaction(nullptr);
    log_ = std::make_unique<LogCapture>();
  }
  // The servers of a test are gone at its end, and the client, kept until the next Connect,
  // reports its lost socket (with or without a reconnect to come), unless the test ended the
  // session itself. Waiting for that keeps its texts out of the next test; ending the session and
  // emptying the slot state lets every test start without a slot that its Connect would replace,
  // in whatever order they run.
  void TearDown() override {
    EXPECT_TRUE(WaitUntil([&] {
      auto lines = LifecycleLines(log_->Lines());
      return !lines.empty() && (lines.back().starts_with("Socket disconnected from Archipelago.") ||
                                lines.back() == "Disconnected from Archipelago.");
    }));
    GetAPState().Disconnect();
    GetSlotState().ResetSlotState();
  }

 private:
  std::unique_ptr<LogCapture> log_;
};

TEST_F(LifecycleTest, AcceptedSlotReportsReadsOptionsRefreshesAndWatchesEveryKey) {
  const bool first_connect = !set_up_done;
  ServerOptions options;
  options.password = "room-secret-42";
  options.slots[0].team = 0;
  options.slots[0].slot = 3;
  options.slots[0].slot_data = {
      {"shuffle_doors", 1},        {"shuffle_colors", 1},       {"shuffle_paintings", 0},
      {"mastery_achievements", 5}, {"level_2_requirement", 50}, {"location_checks", 0},
      {"victory_condition", 2},    {"sunwarp_access", 0},       {"shuffle_sunwarps", 0}};
  options.slots[0].items = {Item(444), Item(444), Item(445)};
  options.slots[0].checked_locations = {100};
  APTestServer server(options);
  LogCapture log;

  ConnectTo(server.address(), "Player", "room-secret-42");

  EXPECT_EQ(Frame().Statuses(),
            (std::vector<std::string>{ConnectingStatus(server.address()),
                                      "Connected to Archipelago server. Authenticating...",
                                      ConnectedStatus("Player", server.address())}));
  std::vector<std::string> expected_lines;
  if (first_connect) expected_lines.push_back("Initializing APState...");
  expected_lines.insert(expected_lines.end(),
                        {"Connecting to Archipelago server (" + server.address() + ")...",
                         "Destroying old AP client...",
                         "Connected to Archipelago server. Authenticating as Player with password",
                         "Connected to Archipelago!"});
  EXPECT_EQ(LifecycleLines(log.Lines()), expected_lines);
  EXPECT_EQ(RedrawsOnTestThread(), 1) << "Connect ends with one refresh of its own";
  EXPECT_TRUE(Frame().CallsOf(Kind::kBox).empty());
  const auto accepted = Frame().EventsOf<AcceptedEvent>();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].server, server.address());
  EXPECT_EQ(accepted[0].seed, "vantrel-test-seed");
  EXPECT_EQ(accepted[0].slot_name, "Player");
  EXPECT_EQ(accepted[0].slot, 3);
  EXPECT_EQ(accepted[0].team, 0);
  EXPECT_EQ(accepted[0].server_version, "0.5.0");
  EXPECT_FALSE(accepted[0].reconnection);
  EXPECT_TRUE(accepted[0].world_mismatch.empty());

  EXPECT_EQ(GetDoorShuffle(), kDoorShuffleSimple);
  EXPECT_TRUE(IsColorShuffle());
  EXPECT_EQ(GetMasteryRequirement(), 5);
  EXPECT_EQ(GetLevel2Requirement(), 50);
  EXPECT_EQ(GetVictoryCondition(), kVictoryLevel2);
  ASSERT_TRUE(WaitUntil([] { return HasItem(445, 1); }));
  EXPECT_TRUE(HasItem(444, 2));
  EXPECT_FALSE(HasItem(444, 3));
  EXPECT_TRUE(IsLocationChecked(100));

  auto connects = server.ReceivedCommands("Connect");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0]["game"], "Lingo");
  EXPECT_EQ(connects[0]["name"], "Player");
  EXPECT_EQ(connects[0]["password"], "room-secret-42");
  EXPECT_EQ(connects[0]["items_handling"], 7);
  EXPECT_EQ(connects[0]["tags"], json::array({"Tracker"}));
  EXPECT_EQ(connects[0]["version"]["major"], 0);
  EXPECT_EQ(connects[0]["version"]["minor"], 6);
  EXPECT_EQ(connects[0]["version"]["build"], 2);
  EXPECT_TRUE(IsClientId(connects[0]["uuid"])) << connects[0]["uuid"];

  const json keys = {"Lingo_3_Achievement|The Welcome",
                     "Lingo_3_Achievement|The Second",
                     "Lingo_3_Hunt|100",
                     "Lingo_3_Hunt|101",
                     "Lingo_3_Hunt|102",
                     "_read_hints_0_3",
                     "_read_client_status_0_3"};
  ASSERT_TRUE(ServerGot(server, "SetNotify"));
  auto gets = server.ReceivedCommands("Get");
  auto notifies = server.ReceivedCommands("SetNotify");
  ASSERT_EQ(gets.size(), 1u);
  ASSERT_EQ(notifies.size(), 1u);
  EXPECT_EQ(gets[0]["keys"], keys);
  EXPECT_EQ(notifies[0]["keys"], keys);

  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("room-secret"), std::string::npos) << line;
  }
}

// The test world has no panel doors, so a game of panel shuffle cannot be shown right.
TEST_F(LifecycleTest, PanelShuffleOnAWorldWithoutPanelDoorsIsReported) {
  const std::string message =
      "This game uses panel shuffle, which the world data in assets/ does not describe: update "
      "assets/LL1.yaml and assets/ids.yaml.";
  ServerOptions options;
  options.slots[0].slot_data = {{"shuffle_doors", 1}, {"group_doors", 1}};
  APTestServer server(options);
  LogCapture log;
  ConnectTo(server.address(), "Player", "");
  EXPECT_EQ(Frame().Statuses().back(), message);
  auto lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), message), 1);
  EXPECT_EQ(GetDoorOptions(), (DoorOptions{DoorMode::Panels, true}));
}

// The server answers the Connect with a ConnectionRefused of the test's choosing.
class RefusalTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    ServerOptions options;
    options.answer_connect = false;
    server_ = std::make_unique<APTestServer>(options);
  }

  // Connects, and refuses the Connect packet with `errors` once it arrives.
  void ConnectRefusedWith(const json& errors) {
    size_t connects_before = server_->ReceivedCommands("Connect").size();
    std::thread refuser([&] {
      if (ServerGot(*server_, "Connect", connects_before + 1)) {
        server_->SendPacket({{"cmd", "ConnectionRefused"}, {"errors", errors}});
      }
    });
    ConnectTo(server_->address(), "Player", "");
    refuser.join();
  }

  void TearDown() override {
    server_.reset();
    LifecycleTest::TearDown();
  }

  std::unique_ptr<APTestServer> server_;
};

TEST_F(RefusalTest, MessageNamesEachCodeInOrderAndIsQueuedForTheWindow) {
  const std::string start = "Could not connect to Archipelago.";
  const struct {
    json errors;
    std::string message;
  } cases[] = {
      {{"InvalidSlot"}, start + " Invalid player name."},
      {{"InvalidGame"}, start + " The specified player is not playing Lingo."},
      {{"IncompatibleVersion"},
       start + " The Archipelago server is not the correct version for this client."},
      {{"InvalidPassword"}, start + " Incorrect password."},
      {{"InvalidItemsHandling"},
       start + " Invalid item handling flag. This is a bug with the "
               "tracker. Please report it to the vantrel GitHub."},
      {{"InvalidSlot", "InvalidPassword"}, start + " Invalid player name. Incorrect password."},
      {{"InvalidPassword", "InvalidSlot"}, start + " Incorrect password. Invalid player name."},
      {json::array(), start},
      {{"SlotBanned"}, start + " Unknown error."},
      // Errors of the wrong shape, read as far as they can be.
      {{1, "InvalidSlot"}, start + " Unknown error. Invalid player name."},
      {"InvalidPassword", start + " Incorrect password."},
      {{{"code", 5}}, start + " Unknown error."},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.errors.dump());
    Frame().Clear();
    LogCapture log;
    ConnectRefusedWith(refusal.errors);

    ASSERT_TRUE(Frame().WaitForBox());
    auto boxes = Frame().CallsOf(Kind::kBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, refusal.message);
    EXPECT_FALSE(boxes[0].on_test_thread) << "reported by the network thread";
    EXPECT_EQ(Frame().Statuses().back(), "Disconnected from Archipelago.");
    EXPECT_EQ(LifecycleLines(log.Lines()).back(), refusal.message);
    // Connect emptied the slot state (and had the window drop a slot shown before); the refusal
    // has nothing more to clear.
    for (const auto& redraw : Frame().CallsOf(Kind::kRedraw)) EXPECT_TRUE(redraw.on_test_thread);
    EXPECT_FALSE(HasSlot());
    EXPECT_TRUE(GetAPState().HasClient()) << "the refused client stays until the next Connect";
  }
}

TEST_F(LifecycleTest, WrongPasswordIsRefusedAndTheClosedSocketIsNotRetried) {
  ServerOptions options;
  options.password = "right";
  APTestServer server(options);
  ConnectTo(server.address(), "Player", "wrong");
  ASSERT_TRUE(Frame().WaitForBox());
  EXPECT_EQ(Frame().CallsOf(Kind::kBox).at(0).text,
            "Could not connect to Archipelago. Incorrect password.");

  // The server closes the refused slot's socket later; the client will not open another one.
  LogCapture log;
  server.DropClients();
  // The handler sets the status before it writes its line.
  ASSERT_TRUE(WaitUntil([&] { return !LifecycleLines(log.Lines()).empty(); }));
  EXPECT_EQ(LifecycleLines(log.Lines()),
            std::vector<std::string>{"Socket disconnected from Archipelago."});
  EXPECT_EQ(Frame().Count(Kind::kStatus, "Disconnected from Archipelago."), 2);
  EXPECT_EQ(Frame().Count(Kind::kStatus, kReconnecting), 0);
}

TEST_F(LifecycleTest, LostConnectionComesBackWithTheSameItemCounts) {
  ServerOptions options;
  options.slots[0].slot_data = {{"mastery_achievements", 9}};
  options.slots[0].items = {Item(444), Item(444), Item(445)};
  APTestServer server(options);
  ConnectTo(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] { return GetSlotState().Snapshot()->ReceivedItemCount() == 3; }));
  ASSERT_TRUE(ServerGot(server, "SetNotify"));
  // The answer to the slot's Get comes after the SetNotify went out: it must be in before the
  // events of the loss are counted.
  ASSERT_TRUE(WaitUntil([] {
    for (const SlotChangedEvent& change : Frame().EventsOf<SlotChangedEvent>()) {
      if (change.changes & SlotChangedEvent::kDataStorage) return true;
    }
    return false;
  }));

  Frame().Clear();
  LogCapture log;
  server.Stop();
  ASSERT_TRUE(Frame().WaitForStatus(kReconnecting, 2));
  EXPECT_EQ(GetMasteryRequirement(), 9) << "the slot state stays while the client reconnects";
  EXPECT_EQ(GetSlotState().Snapshot()->ReceivedItemCount(), 3);
  // One more item reaches the slot while the tracker is away.
  server.SendItems({Item(446)}, /*announce=*/false);
  ASSERT_TRUE(server.Start());

  ASSERT_TRUE(Frame().WaitForStatus(ConnectedStatus("Player", server.address()), 1, 20s));
  ASSERT_TRUE(WaitUntil([] { return HasItem(446, 1); }));
  std::this_thread::sleep_for(300ms);  // anything counted twice would have arrived by now
  EXPECT_EQ(GetSlotState().Snapshot()->ReceivedItemCount(), 4);
  EXPECT_TRUE(HasItem(444, 2));
  EXPECT_FALSE(HasItem(444, 3));
  EXPECT_TRUE(HasItem(445, 1));
  EXPECT_FALSE(HasItem(445, 2));

  // While away: when the next attempt is due, counting down, each attempt as it is made, and why
  // an attempt failed if one did.
  std::vector<std::string> statuses = Frame().Statuses();
  ASSERT_GE(statuses.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 2),
            (std::vector<std::string>{kReconnecting, kReconnecting}));
  EXPECT_EQ(std::vector<std::string>(statuses.end() - 2, statuses.end()),
            (std::vector<std::string>{"Connected to Archipelago server. Authenticating...",
                                      ConnectedStatus("Player", server.address())}));
  const std::string refused = "Could not connect to the Archipelago server at " + server.address() +
                              ": Connection refused.";
  const std::regex next_attempt("(.*) Next attempt in [1-9][0-9]* s\\.");
  int countdowns = 0;
  for (auto text = statuses.begin() + 2; text != statuses.end() - 2; ++text) {
    std::smatch match;
    const bool countdown = std::regex_match(*text, match, next_attempt) &&
                           (match[1] == "Disconnected from Archipelago." || match[1] == refused);
    countdowns += countdown;
    EXPECT_TRUE(countdown || *text == refused || *text == ConnectingStatus(server.address()))
        << *text;
  }
  EXPECT_GE(countdowns, 1);
  EXPECT_GE(Frame().Count(Kind::kStatus, ConnectingStatus(server.address())), 1);
  // The events behind those texts: the slot lost, then its socket, each with a reconnect to come;
  // then the countdown to each next attempt, and the slot accepted again.
  const auto lost = Frame().EventsOf<LostEvent>();
  ASSERT_GE(lost.size(), 3u);
  EXPECT_TRUE(lost[0].slot_lost && lost[0].will_reconnect && !lost[0].next_attempt);
  EXPECT_TRUE(!lost[1].slot_lost && lost[1].will_reconnect && !lost[1].next_attempt);
  for (auto countdown = lost.begin() + 2; countdown != lost.end(); ++countdown) {
    EXPECT_TRUE(countdown->next_attempt);
    EXPECT_GE(countdown->seconds_to_next_attempt, 1);
  }
  EXPECT_TRUE(Frame().EventsOf<ConnectingEvent>().at(0).reconnection);
  const auto accepted = Frame().EventsOf<AcceptedEvent>();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_TRUE(accepted[0].reconnection);
  const auto changes = Frame().EventsOf<SlotChangedEvent>();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].changes, SlotChangedEvent::kOnline) << "the map dims at once";
  EXPECT_EQ(LifecycleLines(log.Lines()),
            (std::vector<std::string>{
                "Slot disconnected from Archipelago. Attempting to reconnect...",
                "Socket disconnected from Archipelago. Attempting to reconnect...",
                "Connected to Archipelago server. Authenticating as Player without password",
                "Connected to Archipelago!"}));
  EXPECT_TRUE(ServerGot(server, "SetNotify", 2)) << "the subscription is renewed";
}

// The window's way: StartConnect returns while the attempt goes on, the status names the slot and
// the server, the slot's items are listed with their senders (and listed once, through a
// reconnection), and Disconnect ends the session for good, keeping what the slot state holds.
TEST_F(LifecycleTest, StartConnectReturnsAtOnceAndDisconnectEndsTheSessionForGood) {
  ServerOptions options;
  options.slots = {ServerSlot{}, ServerSlot{}};
  options.slots[0].items = {ServerItem{444, 7, 2, 0}, ServerItem{445, -2, 1, 0}};
  options.slots[1].name = "Friend";
  options.slots[1].slot = 2;
  APTestServer server(options);
  APStartConnect(server.address(), "Player", "");
  set_up_done = true;
  EXPECT_TRUE(GetAPState().HasSession());
  ASSERT_TRUE(Frame().WaitForStatus(ConnectedStatus("Player", server.address())));
  ASSERT_TRUE(WaitUntil([] { return GetReceivedItems().total == 2; }));
  EXPECT_TRUE(GetAPState().IsSlotOnline());
  const ReceivedItemList first = GetReceivedItems();
  EXPECT_EQ(first.items, (std::vector<ReceivedItem>{{444, 7, 2, 0}, {445, -2, 1, 1}}));
  EXPECT_EQ(GetSlotState().Snapshot()->PlayerName(2), "Friend");
  EXPECT_EQ(GetSlotState().Snapshot()->PlayerName(1), "Player");
  EXPECT_EQ(GetSlotState().Snapshot()->PlayerName(3), "");

  // The whole list again after a reconnection, with one more at its end.
  server.SendItems({Item(446)}, /*announce=*/false);
  server.DropClients();
  ASSERT_TRUE(Frame().WaitForStatus(ConnectedStatus("Player", server.address()), 2, 20s));
  ASSERT_TRUE(WaitUntil([] { return GetReceivedItems().total == 3; }));
  const ReceivedItemList again = GetReceivedItems(1);
  EXPECT_EQ(again.generation, first.generation);
  EXPECT_EQ(again.items, (std::vector<ReceivedItem>{{445, -2, 1, 1}, {446, 7, 2, 2}}));

  Frame().Clear();
  GetAPState().Disconnect();
  EXPECT_FALSE(GetAPState().HasSession());
  EXPECT_FALSE(GetAPState().IsSlotOnline());
  EXPECT_FALSE(GetAPState().HasClient());
  EXPECT_EQ(Frame().Statuses(), std::vector<std::string>{"Disconnected from Archipelago."});
  EXPECT_EQ(Frame().Count(Kind::kRedraw), 1) << "the window shows the state as no longer followed";
  EXPECT_TRUE(HasItem(446, 1)) << "the slot state stays for the window";
  ASSERT_TRUE(WaitUntil([&] { return server.open_connections() == 0; }));
  // No new socket, not even after the client's first reconnect delay.
  const int accepted = server.connections_accepted();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(server.connections_accepted(), accepted);
  GetAPState().Disconnect();
  EXPECT_EQ(Frame().Statuses().size(), 1u) << "nothing more to end";
}

// What the slot state holds that a game of another seed must not inherit.
struct Snapshot {
  bool old_item = false;
  bool old_check = false;
  bool old_achievement = false;
  bool old_option = false;
  bool old_locations = false;
};

Snapshot TakeSnapshot() {
  return {HasItem(444, 1), IsLocationChecked(102), HasAchievement("The Welcome"),
          GetMasteryRequirement() == 5, IsSlotLocation(101, 0)};
}

TEST_F(LifecycleTest, EveryConnectedSetsTheSlotsLocationsAndChecksAndAnotherSeedStartsAfresh) {
  // A server of today: clients below 0.5.0 are refused on its games.
  ServerOptions options;
  options.server_version = {0, 6, 2};
  options.minimum_version = {0, 5, 0};
  options.seed_name = "seed-one";
  options.slots[0].slot_data = {{"mastery_achievements", 5}};
  options.slots[0].items = {ServerItem{444, 7, 2, 3}};
  options.slots[0].missing_locations = {101, 999};
  options.slots[0].checked_locations = {100, 102};
  options.data_storage = {{"Lingo_1_Achievement|The Welcome", true}};
  APTestServer server(options);
  LogCapture log;
  ConnectTo(server.address(), "Player", "");
  ASSERT_TRUE(IsLocationChecked(102)) << "accepted, with the Connected's checks in place";
  EXPECT_EQ(GetSlotState().Snapshot()->SlotLocations(), (std::vector<int64_t>{100, 101, 102, 999}));
  ASSERT_TRUE(WaitUntil([] { return HasItem(444, 1) && HasAchievement("The Welcome"); }));
  const SlotGame game = GetSlotState().Snapshot()->Game();
  EXPECT_EQ(game.server_version, "0.6.2");
  EXPECT_EQ(game.seed_name, "seed-one");
  EXPECT_EQ(game.slot_name, "Player");
  EXPECT_EQ(game.slot, 1);
  // A check comes in a frame between PrintJSON packets, a data-storage change names its setter.
  server.SendCheckedLocations({101});
  ASSERT_TRUE(WaitUntil([] { return IsLocationChecked(101); }));
  server.SetDataStorage("Lingo_1_Achievement|The Second", true);
  ASSERT_TRUE(WaitUntil([] { return HasAchievement("The Second"); }));

  // The same game comes back with fewer checks (say, after the host restored a save): the
  // Connected has the final word.
  options.slots[0].checked_locations = {100};
  options.slots[0].missing_locations = {101, 102, 999};
  server.ReplaceRoom(options);
  server.DropClients();
  // The reconnection is over once the values it asked for are in.
  const std::string retrieved = "Data storage Lingo_1_Achievement|The Welcome retrieved as true";
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto lines = log.Lines();
        return std::count(lines.begin(), lines.end(), retrieved) == 2;
      },
      20s));
  EXPECT_TRUE(IsLocationChecked(100));
  EXPECT_FALSE(IsLocationChecked(101));
  EXPECT_FALSE(IsLocationChecked(102));
  EXPECT_TRUE(HasAchievement("The Welcome")) << "the same game keeps its values meanwhile";

  // Another game behind the same address: nothing of the old one shows from the first refresh
  // of the new room on (the lost socket's redraw before it still shows the old game, dimmed).
  ServerOptions other;
  other.server_version = {0, 6, 2};
  other.seed_name = "seed-two";
  other.slots[0].slot_data = {{"mastery_achievements", 7}};
  other.slots[0].items = {Item(450)};
  other.slots[0].missing_locations = {100};
  server.ReplaceRoom(other);
  auto snapshots = std::make_shared<std::vector<Snapshot>>();
  auto snapshots_mutex = std::make_shared<std::mutex>();
  auto new_room = std::make_shared<std::atomic<bool>>(false);
  Frame().SetReaction([snapshots, snapshots_mutex, new_room](const RecordingFrame::Call& call) {
    if (call.kind == Kind::kStatus &&
        call.text == "Connected to Archipelago server. Authenticating...") {
      *new_room = true;
    }
    if (call.kind != Kind::kRedraw || call.on_test_thread || !*new_room) return;
    std::lock_guard lock(*snapshots_mutex);
    snapshots->push_back(TakeSnapshot());
  });
  Frame().Clear();
  server.DropClients();
  ASSERT_TRUE(Frame().WaitForStatus(ConnectedStatus("Player", server.address()), 1, 20s));
  ASSERT_TRUE(WaitUntil([] { return HasItem(450, 1); }));
  Frame().SetReaction(nullptr);
  EXPECT_EQ(GetMasteryRequirement(), 7);
  EXPECT_EQ(GetSlotState().Snapshot()->SlotLocations(), (std::vector<int64_t>{100}));
  EXPECT_EQ(GetSlotState().Snapshot()->Game().seed_name, "seed-two");
  {
    std::lock_guard lock(*snapshots_mutex);
    ASSERT_FALSE(snapshots->empty());
    for (const Snapshot& seen : *snapshots) {
      EXPECT_FALSE(seen.old_item || seen.old_check || seen.old_achievement || seen.old_option ||
                   seen.old_locations);
    }
  }

  auto lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connected to a different game (seed seed-two)"),
            1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("the world does not know") != std::string::npos;
                          }),
            1)
      << "999 is logged once";
}

// A reconnection that lands in a game of another seed, which refuses the slot: nothing of the old
// game stays, and no options of the new one are made up. The slot state is no slot's, as before
// the first connection, and the window is told to redraw.
TEST_F(LifecycleTest, AReconnectionRefusedInAnotherSeedLeavesNoSlot) {
  ServerOptions options;
  options.seed_name = "seed-one";
  options.slots[0].slot_data = {{"mastery_achievements", 5}};
  options.slots[0].missing_locations = {100, 101};
  options.slots[0].items = {Item(444)};
  APTestServer server(options);
  ConnectTo(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] { return HasItem(444, 1); }));
  ASSERT_TRUE(HasSlot());

  ServerOptions other;
  other.seed_name = "seed-two";
  other.slots[0].name = "Somebody Else";
  server.ReplaceRoom(other);
  Frame().Clear();
  server.DropClients();
  ASSERT_TRUE(Frame().WaitForBox(20s));
  EXPECT_EQ(Frame().CallsOf(Kind::kBox).at(0).text,
            "Could not connect to Archipelago. Invalid player name.");
  EXPECT_FALSE(HasSlot());
  EXPECT_FALSE(HasSlotLocationList());
  EXPECT_FALSE(HasItem(444, 1));
  EXPECT_EQ(GetMasteryRequirement(), SlotState::kDefaultMasteryRequirement);
  EXPECT_EQ(GetSlotState().Snapshot()->Game().seed_name, "");
  EXPECT_FALSE(GetAPState().IsSlotOnline());
  EXPECT_FALSE(GetAPState().IsConnecting());
  // The last redraw comes after the old game was dropped.
  const std::vector<RecordingFrame::Call> seen = Frame().Calls();
  const auto authenticating =
      std::find_if(seen.begin(), seen.end(), [](const RecordingFrame::Call& call) {
        return call.text == "Connected to Archipelago server. Authenticating...";
      });
  EXPECT_TRUE(std::any_of(authenticating, seen.end(), [](const RecordingFrame::Call& call) {
    return call.kind == Kind::kRedraw;
  }));

  // The same game refusing the slot on a reconnection (its password changed, say) ends the
  // slot too, and redraws.
  options.password = "changed";
  server.ReplaceRoom(options);
  ConnectTo(server.address(), "Player", "changed");
  ASSERT_TRUE(HasSlot()) << "seed-one accepts the slot again";
  options.password = "changed again";
  server.ReplaceRoom(options);
  Frame().Clear();
  server.DropClients();
  ASSERT_TRUE(Frame().WaitForBox(20s));
  EXPECT_FALSE(HasSlot());
  EXPECT_GE(Frame().Count(Kind::kRedraw), 1);
}

TEST_F(LifecycleTest, DataStorageValuesFollowRetrievedAndSetReplyAndEndWithTheSlot) {
  ServerOptions options;
  options.slots[0].team = 0;
  options.slots[0].slot = 3;
  options.data_storage = {{"Lingo_3_Achievement|The Welcome", true},
                          {"Lingo_3_Hunt|101", true},
                          {"Lingo_3_Hunt|102", nullptr},
                          {"_read_client_status_0_3", 30}};
  APTestServer server(options);
  LogCapture log;
  ConnectTo(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] { return HasReachedGoal(); }));
  EXPECT_TRUE(HasAchievement("The Welcome"));
  EXPECT_FALSE(HasAchievement("The Second")) << "never stored: the server answers null";
  EXPECT_TRUE(IsHuntPanelSolved(101));
  EXPECT_FALSE(IsHuntPanelSolved(100));
  EXPECT_FALSE(IsHuntPanelSolved(102));
  auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Data storage Lingo_3_Achievement|The Welcome retrieved as true"),
            lines.end());
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.starts_with("Data storage Lingo_3_Hunt|102")) << "null is not logged";
  }

  // Each SetReply is stored and followed by a refresh, whatever it held.
  auto redraws = [](const std::vector<RecordingFrame::Call>& calls) {
    return std::count_if(calls.begin(), calls.end(),
                         [](const auto& call) { return call.kind == Kind::kRedraw; });
  };
  // First the slot connection's own refreshes on the network thread: the slot, its checked
  // locations and the Retrieved values.
  ASSERT_TRUE(Frame().WaitFor([](const auto& calls) {
    return std::count_if(calls.begin(), calls.end(), [](const auto& call) {
             return call.kind == Kind::kRedraw && !call.on_test_thread;
           }) >= 3;
  }));
  auto set_and_wait = [&](const std::string& key, json value) {
    auto before = redraws(Frame().Calls());
    server.SetDataStorage(key, std::move(value));
    return Frame().WaitFor([&](const auto& calls) { return redraws(calls) > before; });
  };
  ASSERT_TRUE(set_and_wait("Lingo_3_Achievement|The Welcome", false));
  EXPECT_FALSE(HasAchievement("The Welcome"));
  ASSERT_TRUE(set_and_wait("_read_client_status_0_3", 20));
  EXPECT_FALSE(HasReachedGoal());
  ASSERT_TRUE(set_and_wait("_read_client_status_0_3", 30.7));
  EXPECT_TRUE(HasReachedGoal());
  ASSERT_TRUE(set_and_wait("Lingo_3_Hunt|101", nullptr));
  EXPECT_TRUE(IsHuntPanelSolved(101)) << "null stores nothing; the earlier value stays";
  // Each was a change of the data-storage values, which may change what is in reach.
  const auto changes = Frame().EventsOf<SlotChangedEvent>();
  ASSERT_GE(changes.size(), 4u);
  for (auto change = changes.end() - 4; change != changes.end(); ++change) {
    EXPECT_EQ(change->changes, SlotChangedEvent::kDataStorage);
    EXPECT_TRUE(change->ChangesReach());
  }

  // Slot 3 of another room watches the same keys, and none of them is set there: nothing of the
  // first room may be seen under them.
  ServerOptions other;
  other.slots[0].team = 1;
  other.slots[0].slot = 3;
  APTestServer other_server(other);
  ConnectTo(other_server.address(), "Player", "");
  EXPECT_FALSE(HasReachedGoal());
  EXPECT_FALSE(IsHuntPanelSolved(101));
  EXPECT_EQ(GetSlotState().GetDataStoragePrefix(), "Lingo_3_");
  ASSERT_TRUE(ServerGot(other_server, "Get"));
  EXPECT_EQ(other_server.ReceivedCommands("Get")[0]["keys"].back(), "_read_client_status_1_3");
}

// Context switches so far, voluntary and not, of these threads of the process.
long ContextSwitches(const std::set<pid_t>& threads) {
  long total = 0;
  for (pid_t tid : threads) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

// Connected and idle, the tracker waits on its socket: the thread that runs its handlers wakes
// for nothing but the server (the test server sends nothing) and its keepalive, due only after
// 15 s of silence.
TEST_F(LifecycleTest, AtRestConnectedTheNetworkThreadSleeps) {
  APTestServer server;
  ConnectTo(server.address(), "Player", "");
  ASSERT_TRUE(ServerGot(server, "SetNotify"));
  std::this_thread::sleep_for(500ms);  // the answers to Get and SetNotify
  std::set<pid_t> handler_threads;
  for (const auto& call : Frame().Calls()) {
    if (!call.on_test_thread) handler_threads.insert(call.tid);
  }
  ASSERT_EQ(handler_threads.size(), 1u);

  const long before = ContextSwitches(handler_threads);
  std::this_thread::sleep_for(3s);
  const long switches = ContextSwitches(handler_threads) - before;
  RecordProperty("context_switches_in_3_s", std::to_string(switches));
  EXPECT_LE(switches, 3) << "a poll every 100 ms would make 30";
  EXPECT_TRUE(GetAPState().IsSlotOnline());
}

TEST_F(LifecycleTest, SecondConnectReplacesTheClientAndStartsNoThread) {
  ServerOptions first_options;
  first_options.slots[0].items = {Item(444)};
  APTestServer first(first_options);
  APTestServer second;
  ConnectTo(first.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([] { return HasItem(444, 1); }));
  const int named_threads = ThreadsNamedNetwork();
  EXPECT_GE(named_threads, 1);

  LogCapture log;
  ConnectTo(second.address(), "Player", "");
  EXPECT_FALSE(HasItem(444, 1)) << "the first slot's items went with its client";
  EXPECT_TRUE(WaitUntil([&] { return first.open_connections() == 0; }));
  EXPECT_EQ(second.open_connections(), 1);
  EXPECT_EQ(ThreadsNamedNetwork(), named_threads) << "no thread of its own stays behind a Connect";
  std::set<std::thread::id> handler_threads;
  for (const auto& call : Frame().Calls()) {
    if (!call.on_test_thread) handler_threads.insert(call.thread);
  }
  EXPECT_EQ(handler_threads.size(), 1u) << "both clients' handlers ran on the one network thread";
  // Each Connect draws its own id, also two within the same second.
  const std::string first_id = first.ReceivedCommands("Connect").at(0)["uuid"];
  const std::string second_id = second.ReceivedCommands("Connect").at(0)["uuid"];
  EXPECT_TRUE(IsClientId(first_id)) << first_id;
  EXPECT_TRUE(IsClientId(second_id)) << second_id;
  EXPECT_NE(first_id, second_id);
  EXPECT_EQ(LifecycleLines(log.Lines()),
            (std::vector<std::string>{
                "Connecting to Archipelago server (" + second.address() + ")...",
                "Destroying old AP client...",
                "Connected to Archipelago server. Authenticating as Player without password",
                "Connected to Archipelago!"}));
}

TEST_F(LifecycleTest, HandlerThatThrowsDoesNotEndTheNetworkThread) {
  APTestServer server;
  // Shared with the reaction, which the network thread may still be running when the test ends.
  auto thrown = std::make_shared<std::atomic<bool>>(false);
  Frame().SetReaction([thrown](const RecordingFrame::Call& call) {
    if (call.kind == Kind::kRedraw && !call.on_test_thread && !thrown->exchange(true)) {
      throw std::runtime_error("redraw failed");
    }
  });
  LogCapture log;
  ConnectTo(server.address(), "Player", "");
  ASSERT_TRUE(WaitUntil([&] { return thrown->load(); }));
  Frame().SetReaction(nullptr);

  server.SendItems({Item(447)});
  EXPECT_TRUE(WaitUntil([] { return HasItem(447, 1); }));
  auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Error while handling the Archipelago server's messages: redraw failed"),
            lines.end());
}

// A failed attempt ends as soon as its reason is known, and the box and the status say what
// happened: a port where nothing listens (as the socket layer says, for both schemes tried), a
// certificate that does not verify, a malformed answer to Connect. No client stays behind to try
// again.
TEST_F(LifecycleTest, ARefusedSocketAnUnverifiedCertificateOrAMalformedConnectedIsToldAtOnce) {
  std::filesystem::path directory = ScratchDirectory("untrusted");
  ap_test::TestCertificates certificates;
  if (!ap_test::MakeTestCertificates(directory.string(), {"IP:127.0.0.1"}, certificates)) {
    GTEST_SKIP() << "openssl could not make test certificates";
  }
  ServerOptions untrusted;  // its CA is nowhere the tracker looks
  untrusted.tls_cert_file = certificates.cert_file;
  untrusted.tls_key_file = certificates.key_file;
  ServerOptions malformed;
  malformed.slots[0].connected_fields = {{"slot", "one"}};
  const ServerOptions plain;
  const struct {
    const ServerOptions& options;
    bool listening;
    std::string scheme;
    std::string message;  // after "Could not connect to the Archipelago server at ADDRESS: "
                          // when the server does not listen
    FailedEvent::Reason reason;
  } cases[] = {
      {plain, false, "", "Connection refused.", FailedEvent::Reason::kUnreachable},
      {untrusted, true, "wss://",
       "The server's certificate could not be verified: unable to get local issuer certificate",
       FailedEvent::Reason::kCertificate},
      {malformed, true, "",
       "The server's answer to Connect was malformed: [slot]: Value type not permitted by "
       "'type' constraint.",
       FailedEvent::Reason::kMalformedAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    APTestServer server(c.options);
    if (!c.listening) server.Stop();
    const std::string message = c.listening ? c.message
                                            : "Could not connect to the Archipelago server at " +
                                                  server.address() + ": " + c.message;
    Frame().Clear();
    const auto start = std::chrono::steady_clock::now();
    ConnectTo(c.scheme + server.address(), "Player", "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no time-out";
    ASSERT_TRUE(Frame().WaitForBox());
    EXPECT_EQ(Frame().CallsOf(Kind::kBox).at(0).text, message);
    EXPECT_EQ(Frame().Statuses().back(), message);
    const auto failures = Frame().EventsOf<FailedEvent>();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].reason, c.reason);
    EXPECT_FALSE(failures[0].reconnecting);
    EXPECT_FALSE(GetAPState().HasClient());
  }
}

TEST_F(LifecycleTest, CertificateFileInTheWorkingDirectoryVerifiesTheServer) {
  std::filesystem::path directory = ScratchDirectory("tls");
  ap_test::TestCertificates certificates;
  if (!ap_test::MakeTestCertificates(directory.string(), {"IP:127.0.0.1"}, certificates)) {
    GTEST_SKIP() << "openssl could not make test certificates";
  }
  std::filesystem::copy_file(certificates.ca_file, directory / "cacert.pem");
  ServerOptions options;
  options.tls_cert_file = certificates.cert_file;
  options.tls_key_file = certificates.key_file;
  APTestServer server(options);

  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  ConnectTo("wss://" + server.address(), "Player", "");
  std::filesystem::current_path(previous);
  EXPECT_EQ(Frame().Statuses().back(), ConnectedStatus("Player", "wss://" + server.address()));
}

}  // namespace
}  // namespace lifecycle_test

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new lifecycle_test::LifecycleEnvironment());
