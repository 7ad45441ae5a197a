// The live page in a real headless Chromium, loaded from the server as a browser source loads
// it: it draws the map file's records, each area's marker as the states say, the numbers, rings
// and hint dots, the counts and (only when sent) the slot and server, on a transparent
// background, loading nothing else; it follows each new state, and comes back by itself when the
// tracker does.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "live_page/live_server.h"
#include "map_file/map_file.h"
#include "tests/support/files.h"
#include "tests/support/live_page/headless_chromium.h"

using live_test::HeadlessChromium;
using nlohmann::json;

namespace {

// Two areas and one that no state names, a waypoint, a group and passages of two kinds.
MapFile SmallMap() {
  MapFile map;
  map.width = 1000;
  map.height = 600;
  map.font = "DejaVu Sans";
  map.name_size = 30;
  map.waypoint_name_size = 20;
  map.title_size = 32;
  map.stub_length = 60;
  map.groups.push_back({"The Group", {420, 100, 900, 320}, {440, 110, 700, 150}});
  auto area = [](std::string name, int x, int y, int group) {
    MapNodeRecord node;
    node.name = name;
    node.centre = {x, y};
    node.side = 74;
    node.group = group;
    node.lines = {name};
    node.label = {x + 90, y - 20, x + 380, y + 20};
    node.count = {x + 40, y - 20, x + 85, y + 20};
    return node;
  };
  map.nodes.push_back(area("Starting Room", 100, 200, -1));
  map.nodes.push_back(area("Hidden Room", 500, 220, 0));
  map.nodes.push_back(area("Far Away", 100, 500, -1));
  MapNodeRecord waypoint = area("Hallway", 350, 420, -1);
  waypoint.waypoint = true;
  waypoint.side = 16;
  waypoint.count = {};
  waypoint.label = {370, 405, 500, 435};
  map.nodes.push_back(waypoint);
  map.passages.push_back({0, 3, PassageKind::kWalking, {{100, 200}, {350, 420}}, false});
  map.passages.push_back({1, 2, PassageKind::kPainting, {{500, 220}, {100, 500}}, true});
  return map;
}

// What the page shows, read off its DOM in one go.
constexpr const char* kShown = R"((() => {
  const areas = {};
  for (const e of document.querySelectorAll(".area")) areas[e.dataset.area] = e.dataset.state;
  const box = (id) => {
    const e = document.getElementById(id);
    return e.hidden ? null : e.textContent;
  };
  const starting = document.querySelector('g.area[data-area="Starting Room"] rect');
  const hidden = document.querySelectorAll('g.area[data-area="Hidden Room"] polygon');
  return {
    areas,
    numbers: [...document.querySelectorAll(".number")].map((e) => e.textContent),
    names: [...document.querySelectorAll(".name")].map((e) => e.textContent).sort(),
    titles: [...document.querySelectorAll(".title")].map((e) => e.textContent),
    passages: document.querySelectorAll("[data-kind]").length,
    quiet: document.querySelectorAll('[data-kind][stroke="#102030"]').length,
    rings: [...document.querySelectorAll(".ring")].map((e) => e.dataset.area),
    hints: [...document.querySelectorAll(".hint")].map((e) => e.dataset.area),
    counts: box("counts"),
    connection: box("connection"),
    note: box("note"),
    dimmed: document.getElementById("map").classList.contains("dimmed"),
    starting_fill: starting ? starting.getAttribute("fill") : null,
    hidden_fills: [...hidden].map((e) => e.getAttribute("fill")),
    states: Number(document.body.dataset.states || 0),
  };
})())";

class LivePage : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
    WriteWholeFile(dir_ / "lingo_map.json", MapFileText(SmallMap()));
    browser_ = std::make_unique<HeadlessChromium>((dir_ / "profile").string());
    ASSERT_TRUE(browser_->Started()) << browser_->Log();
  }

  void TearDown() override {
    if (HasFailure() && browser_) {
      WriteWholeFile(dir_ / "page.png", browser_->Screenshot());
      std::cerr << browser_->Log();
    }
  }

  std::unique_ptr<LiveServer> StartServer(uint16_t port = 0) {
    LiveServerOptions options;
    std::string error;
    EXPECT_TRUE(ReadLivePageFiles(
        VANTREL_TEST_DATA_DIR "/../assets/live_page.html", (dir_ / "lingo_map.json").string(),
        {{"all_in_reach", "#0a64c8"}, {"none_in_reach", "#c8320a"}, {"quiet_passage", "#102030"}},
        options, &error))
        << error;
    options.port = port;
    std::unique_ptr<LiveServer> server = LiveServer::Start(options, &error);
    EXPECT_NE(server, nullptr) << error;
    return server;
  }

  // What the page shows once it has drawn `states` states.
  json ShownAfter(int states) {
    browser_->EvaluateUntilTrue("Number(document.body.dataset.states || 0) >= " +
                                std::to_string(states));
    return browser_->Evaluate(kShown).value_or(json());
  }

  std::filesystem::path dir_;
  std::unique_ptr<HeadlessChromium> browser_;
};

LiveState PlayingState() {
  LiveState state;
  state.has_slot = true;
  state.checked = 1;
  state.total = 5;
  state.in_reach = 3;
  state.slot_name = "Tester";
  state.server = "localhost:38281";
  state.areas = {{"Starting Room", true, LiveMarker::kAllInReach, 3, 60000, false},
                 {"Hidden Room", true, LiveMarker::kNoneInReach, 0, 0, true}};
  return state;
}

}  // namespace

TEST_F(LivePage, DrawsTheMapAndFollowsEachState) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  const std::string address = "http://127.0.0.1:" + std::to_string(server->Port()) + "/";
  ASSERT_TRUE(browser_->Open(address));

  server->Publish(PlayingState());
  json shown = ShownAfter(1);
  EXPECT_EQ(shown["areas"], (json{{"Starting Room", "all-in-reach"},
                                  {"Hidden Room", "none-in-reach"},
                                  {"Far Away", "not-shown"}}));
  EXPECT_EQ(shown["numbers"], json::array({"3"}));
  EXPECT_EQ(shown["names"], json::array({"Far Away", "Hallway", "Hidden Room", "Starting Room"}));
  EXPECT_EQ(shown["titles"], json::array({"The Group"}));
  EXPECT_EQ(shown["passages"], 3);  // a line, and the two stubs of the long one
  EXPECT_EQ(shown["quiet"], 0);
  EXPECT_EQ(shown["rings"], json::array({"Starting Room"}));
  EXPECT_EQ(shown["hints"], json::array({"Hidden Room"}));
  EXPECT_EQ(shown["counts"], "Checked 1 of 5 \u00b7 3 in reach");
  EXPECT_TRUE(shown["connection"].is_null());
  EXPECT_TRUE(shown["note"].is_null());
  EXPECT_EQ(shown["starting_fill"], "#0a64c8");  // the tracker's colours, not the page's own

  // See-through wherever the map is not, and nothing loaded but the page.
  EXPECT_EQ(browser_->Evaluate("[document.documentElement, document.body].map((e) => "
                               "getComputedStyle(e).backgroundColor)"),
            json::array({"rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"}));
  EXPECT_EQ(browser_->Evaluate("performance.getEntriesByType('resource').length"), 0);

  // The next state: the room is done, its ring gone; the other is some in reach, in two colours,
  // with a ring that runs out by itself; the slot and server are shown.
  LiveState next = PlayingState();
  next.hybrid = true;
  next.show_connection = true;
  next.areas[0] = {"Starting Room", true, LiveMarker::kDone, 0, 0, false};
  next.areas[1] = {"Hidden Room", true, LiveMarker::kSomeInReach, 2, 300, false};
  server->Publish(next);
  shown = ShownAfter(2);
  EXPECT_EQ(shown["areas"]["Starting Room"], "done");
  EXPECT_EQ(shown["areas"]["Hidden Room"], "some-in-reach");
  EXPECT_EQ(shown["numbers"], json::array({"2"}));
  EXPECT_EQ(shown["hidden_fills"], json::array({"#0a64c8", "#c8320a"}));
  EXPECT_EQ(shown["rings"], json::array({"Hidden Room"}));
  EXPECT_TRUE(shown["hints"].empty());
  EXPECT_EQ(shown["connection"], "Tester on localhost:38281");
  EXPECT_EQ(browser_->EvaluateUntilTrue("document.querySelectorAll('.ring').length === 0"), true);

  // The connection lost: the last state, dimmed. Then no slot at all: no counts, no numbers.
  next.dimmed = true;
  server->Publish(next);
  shown = ShownAfter(3);
  EXPECT_TRUE(shown["dimmed"]);
  EXPECT_EQ(shown["note"], "Not connected: the map shows the last state the server sent");
  LiveState none;
  none.connecting = true;
  none.areas = {{"Starting Room", true, LiveMarker::kNoSlot, 0, 0, false}};
  server->Publish(none);
  shown = ShownAfter(4);
  EXPECT_EQ(shown["areas"]["Starting Room"], "no-slot");
  EXPECT_EQ(shown["areas"]["Hidden Room"], "not-shown");
  EXPECT_EQ(shown["quiet"], 2);  // the long passage's ends: neither leads to a marker now
  EXPECT_TRUE(shown["numbers"].empty());
  EXPECT_TRUE(shown["counts"].is_null());
  EXPECT_TRUE(shown["connection"].is_null());
  EXPECT_FALSE(shown["dimmed"]);
  EXPECT_EQ(shown["note"], "Connecting\u2026");
  WriteWholeFile(dir_ / "page.png", browser_->Screenshot());
}

TEST_F(LivePage, WaitsForTheTrackerAndComesBackWithIt) {
  std::unique_ptr<LiveServer> server = StartServer();
  ASSERT_NE(server, nullptr);
  const uint16_t port = server->Port();
  ASSERT_TRUE(browser_->Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  server->Publish(PlayingState());
  EXPECT_EQ(ShownAfter(1)["areas"]["Starting Room"], "all-in-reach");

  // The tracker closes: the page says so, and keeps what it showed.
  server.reset();
  EXPECT_EQ(browser_->EvaluateUntilTrue(
                "document.getElementById('note').textContent === 'Waiting for the tracker\u2026'"),
            true);

  // It starts again on the same port, with news: the page finds it by itself.
  server = StartServer(port);
  ASSERT_NE(server, nullptr);
  LiveState later = PlayingState();
  later.areas[0].marker = LiveMarker::kSomeInReach;
  server->Publish(later);
  const json shown = ShownAfter(2);
  EXPECT_EQ(shown["areas"]["Starting Room"], "some-in-reach");
  EXPECT_TRUE(shown["note"].is_null());
}
