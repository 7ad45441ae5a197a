// The tracker end to end, as a user runs it: the real vantrel program, copied into a folder laid
// out like an installation (bin/vantrel with its assets, the tests' sample world and a config.yaml
// beside it) and started from another working directory without options, connects through File >
// Connect (typed into the dialog with xdotool) to vantrel-test-server on 127.0.0.1, says so in its
// status bar, and recolours the Starting Room's marker when the server sends the item that opens
// the rest of the room; before the connection no marker shows a reach state. Everything is read off
// the X server's pixels: the status bar against the same text drawn by a status bar of this
// program, the marker at its place on the map.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game_data/world.h"
#include "tests/support/ap_server/test_server_process.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/live_page/headless_chromium.h"
#include "tests/support/live_page/page_client.h"
#include "tests/support/process.h"
#include "ui/marker_style.h"

namespace fs = std::filesystem;
using gui::milliseconds;
using std::chrono::seconds;

namespace {

constexpr const char* kPlayer = "Tester";
constexpr const char* kRoomPassword = "open sesame";
constexpr int64_t kBlack = 444400001;  // the sample world's black, which WELCOME needs

// The slot's locations as a server names them for the slot_data below: those of the sample
// world's reduced location checks.
std::vector<int64_t> ReducedLocations() {
  SetGameDataDirectory(VANTREL_TEST_DATA_DIR "/support/sample_world");
  std::set<int64_t> ids;
  for (const Area& area : WorldAreas()) {
    for (const AreaLocation& location : area.locations) {
      if (location.classification & LocationClassification::Reduced) {
        ids.insert(location.location_id);
      }
    }
  }
  return std::vector<int64_t>(ids.begin(), ids.end());
}

bool IsMarkerColour(const wxColour& c) {
  return c == MarkerColour(MarkerState::kAllInReach) ||
         c == MarkerColour(MarkerState::kSomeInReach) ||
         c == MarkerColour(MarkerState::kNoneInReach);
}

// The pixels of the map side of a shot of the tracker's window that pass the test.
int MapPixels(const wxImage& shot, const std::function<bool(const wxColour&)>& test) {
  const wxRect map_side(shot.GetWidth() * 3 / 10, 0, shot.GetWidth() * 7 / 10, shot.GetHeight());
  return gui::CountPixels(shot, map_side, test);
}

// Where the sample map's Starting Room marker is in a shot of the tracker's window, worked out
// from the span of every marker's colour: the markers reach from the Cipher Study's (map x 170)
// to the Orange Tower's (1420) and from the top row (y 140) to the Color Hunt's (830), in a map
// scaled by s with square markers of 74 s less a 5 s outline. Its centre, and its side.
struct MarkerSpot {
  wxPoint centre;
  int side = 0;
};

std::optional<MarkerSpot> StartingRoomMarker(const wxImage& shot) {
  // Only the map side: the achievements list on the left writes in red.
  wxImage map = shot.GetSubImage(
      wxRect(shot.GetWidth() * 3 / 10, 0, shot.GetWidth() * 7 / 10, shot.GetHeight()));
  const wxRect fills = gui::BoundingBox(map, IsMarkerColour);
  if (fills.IsEmpty()) return std::nullopt;
  const double sx = fills.width / 1319.0;
  const double sy = fills.height / 759.0;
  if (std::abs(sx - sy) > 0.02 * sx) return std::nullopt;  // not the sixteen markers
  return MarkerSpot{wxPoint(shot.GetWidth() * 3 / 10 + fills.x + static_cast<int>(624.5 * sx),
                            fills.y + static_cast<int>(694.5 * sy)),
                    static_cast<int>(74 * sx)};
}

// The colour of the block of pixels around a point, if they all share it.
std::optional<wxColour> BlockColour(const wxImage& shot, wxPoint centre) {
  const wxColour colour = gui::ColourAt(shot, centre.x, centre.y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (gui::ColourAt(shot, centre.x + dx, centre.y + dy) != colour) return std::nullopt;
    }
  }
  return colour;
}

// The status bar of this program's own frame showing `text`, as wide as `width`: what the
// tracker's status bar looks like with that text on this desktop.
wxImage ReferenceStatusBar(const std::string& text, int width) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "reference", wxDefaultPosition, wxSize(width, 200));
  frame->CreateStatusBar(1);
  frame->SetStatusText(wxString::FromUTF8(text));
  gui::ShowAndWait(frame);
  const wxImage shot = gui::GrabWindow(frame->GetStatusBar());
  frame->Destroy();
  gui::PumpFor(milliseconds(50));
  return shot;
}

// Whether the bottom of the tracker's window shows the reference status bar's text part.
bool ShowsStatus(const wxImage& window_shot, const wxImage& reference) {
  const int height = reference.GetHeight();
  const int width = std::min(reference.GetWidth(), window_shot.GetWidth()) / 2;
  if (window_shot.GetHeight() < height) return false;
  const int top = window_shot.GetHeight() - height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!gui::IsNear(gui::ColourAt(window_shot, x, top + y), gui::ColourAt(reference, x, y),
                       24)) {
        return false;
      }
    }
  }
  return true;
}

class Tracker : public testing::Test {
 protected:
  void SetUp() override {
    wxInitAllImageHandlers();  // for the shots kept beside the test
    root_ = ScratchDirectory("installation");
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    fs::create_directories(root_ / "elsewhere");
    fs::copy_file(VANTREL_PROGRAM, bin_ / "vantrel");
    fs::copy(VANTREL_PROGRAM_ASSETS, bin_ / "assets", fs::copy_options::recursive);
    CopySampleWorld(bin_ / "assets");
    WriteWholeFile(bin_ / "config.yaml",
                   "ap_server: ''\nap_player: ''\nasked_to_check_for_updates: true\n"
                   "should_check_for_updates: false\nhybrid_areas: false\n"
                   "show_hunt_panels: false\n");

    nlohmann::json slot = {{"name", kPlayer},
                           {"password", kRoomPassword},
                           {"slot_data", {{"shuffle_colors", true}, {"location_checks", 1}}},
                           {"missing_locations", ReducedLocations()}};
    server_ = std::make_unique<ap_test::TestServerProcess>(VANTREL_TEST_SERVER, slot);
    ASSERT_TRUE(server_->started());
  }

  void TearDown() override {
    if (program_ && program_->Running()) program_->Stop();
  }

  void Start() {
    ProcessOptions options;
    options.working_directory = (root_ / "elsewhere").string();
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{(bin_ / "vantrel").string()},
                                              options);
    ASSERT_TRUE(program_->Started());
    window_ = FindWindow("Vantrel", seconds(20));
    ASSERT_FALSE(window_.empty()) << program_->Stop().output;
    rect_ = gui::OtherWindowRect(window_);
    ASSERT_FALSE(rect_.IsEmpty());
  }

  wxImage Shot() {
    gui::PumpFor(milliseconds(50));
    return gui::GrabScreen(rect_);
  }

  // Polls the window's pixels until the condition holds; the last shot is kept for a look.
  bool ShotUntil(const std::function<bool(const wxImage&)>& condition, const std::string& name,
                 seconds timeout = seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    wxImage shot;
    do {
      shot = Shot();
      if (condition(shot)) {
        gui::SaveImage(shot, name);
        return true;
      }
    } while (std::chrono::steady_clock::now() < deadline);
    gui::SaveImage(shot, name);
    return false;
  }

  // The Starting Room's marker as its shape and colours show it: all in reach (filled), some
  // (the upper-left half filled, the rest empty) or none (an empty box in its colour).
  std::optional<MarkerState> StartingRoomState(const wxImage& shot) {
    std::optional<MarkerSpot> marker = StartingRoomMarker(shot);
    if (!marker) return std::nullopt;
    const wxPoint c = marker->centre;
    const int quarter = marker->side / 4;
    const auto centre = BlockColour(shot, c);
    const auto upper_left = BlockColour(shot, c - wxPoint(quarter, quarter));
    const auto lower_right = BlockColour(shot, c + wxPoint(quarter, quarter));
    const auto frame = BlockColour(shot, c - wxPoint(marker->side * 36 / 100, 0));
    auto is = [](const std::optional<wxColour>& colour, const wxColour& expected) {
      return colour && *colour == expected;
    };
    const wxColour empty = EmptyMarkerColour();
    if (is(upper_left, MarkerColour(MarkerState::kAllInReach)) &&
        is(lower_right, MarkerColour(MarkerState::kAllInReach))) {
      return MarkerState::kAllInReach;
    }
    if (is(upper_left, MarkerColour(MarkerState::kSomeInReach)) && is(lower_right, empty)) {
      return MarkerState::kSomeInReach;
    }
    if (is(frame, MarkerColour(MarkerState::kNoneInReach)) && is(centre, empty)) {
      return MarkerState::kNoneInReach;
    }
    return std::nullopt;
  }

  fs::path root_, bin_;
  std::unique_ptr<ap_test::TestServerProcess> server_;
  std::unique_ptr<ChildProcess> program_;
  std::string window_;
  wxRect rect_;
};

}  // namespace

TEST_F(Tracker, ConnectsThroughFileConnectAndRecoloursAMarkerWhenItemsArrive) {
  const wxImage not_connected = ReferenceStatusBar("Not connected to Archipelago.", 1280);
  const wxImage connected = ReferenceStatusBar(
      "Connected to Archipelago! \u2014 " + std::string(kPlayer) + " on " + server_->address(),
      1280);
  Start();

  // Before any connection no marker shows a reach state, only the dot of its place.
  EXPECT_TRUE(ShotUntil(
      [&](const wxImage& shot) {
        return ShowsStatus(shot, not_connected) && MapPixels(shot, IsMarkerColour) == 0 &&
               MapPixels(shot, [](const wxColour& c) {
                 return c == MarkerColour(MarkerState::kNoSlot);
               }) > 100;
      },
      "1_started"));
  EXPECT_FALSE(ShowsStatus(Shot(), connected));

  // File > Connect, typed as a user types.
  ASSERT_TRUE(ConnectThroughFileMenu(window_, {server_->address(), kPlayer, kRoomPassword}));

  // Accepted: the status bar says so, naming the slot and the server, and the Starting Room
  // has some of its locations in reach.
  EXPECT_TRUE(ShotUntil(
      [&](const wxImage& shot) {
        return ShowsStatus(shot, connected) && StartingRoomState(shot) == MarkerState::kSomeInReach;
      },
      "2_connected"))
      << ReadWholeFile(bin_ / "debug.log");
  EXPECT_NE(server_->WaitForLine("recv Connect"), "");

  // Black arrives: WELCOME and the door it opens come in reach; the whole room is in reach.
  ASSERT_TRUE(server_->Command("items " + std::to_string(kBlack)));
  EXPECT_TRUE(ShotUntil(
      [&](const wxImage& shot) {
        return StartingRoomState(shot) == MarkerState::kAllInReach && ShowsStatus(shot, connected);
      },
      "3_items_received"))
      << ReadWholeFile(bin_ / "debug.log");

  // The connection was remembered, its password kept out of the file.
  const std::string config = ReadWholeFile(bin_ / "config.yaml");
  EXPECT_NE(config.find("ap_server: " + server_->address() + "\n"), std::string::npos) << config;
  EXPECT_NE(config.find("ap_player: Tester\n"), std::string::npos) << config;
  EXPECT_NE(config.find("connection_history:"), std::string::npos) << config;
  EXPECT_EQ(config.find(kRoomPassword), std::string::npos) << config;
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "config.yaml"));

  // Exit while connected: the program ends at once and cleanly.
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window_}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "ctrl+q"}).exit_code, 0);
  ProcessResult result = program_->Wait(std::chrono::milliseconds(15000));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.output;
  EXPECT_EQ(result.exit_code, 0) << result.output;
}

// The live page served by the program, as a streaming program's browser source loads it: a real
// headless Chromium draws the Starting Room's marker in the state the window shows, and again once
// the item arrives. The page is served on 127.0.0.1 alone and nowhere but at its root, and no byte
// of what the program serves names the slot, its server or the room's password while the box for
// them is not ticked.
TEST_F(Tracker, ServesALivePageThatFollowsTheSlotAndKeepsTheConnectionToItself) {
  const uint16_t port = live_test::UnusedPort();
  ASSERT_NE(port, 0);
  WriteWholeFile(bin_ / "config.yaml",
                 "ap_server: ''\nap_player: ''\nasked_to_check_for_updates: true\n"
                 "should_check_for_updates: false\nhybrid_areas: false\n"
                 "show_hunt_panels: false\nlive_page: true\nlive_page_port: " +
                     std::to_string(port) + "\n");
  Start();
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  live_test::HttpAnswer page;
  while ((page = live_test::Get(port, "/")).status != 200 &&
         std::chrono::steady_clock::now() < deadline) {
    gui::PumpFor(milliseconds(50));
  }
  ASSERT_EQ(page.status, 200) << ReadWholeFile(bin_ / "debug.log");
  EXPECT_EQ(live_test::ListeningAddresses(port), std::vector<std::string>{"0100007F"});
  EXPECT_TRUE(live_test::ListeningAddresses(port, "/proc/net/tcp6").empty());
  const live_test::HttpAnswer elsewhere = live_test::Get(port, "/assets/lingo_map.json");
  EXPECT_EQ(elsewhere.status, 404);

  // A page of the test's own keeps every byte it is sent; the browser draws.
  live_test::PageSocket listener(port);
  ASSERT_EQ(listener.Status(), 101);
  live_test::HeadlessChromium browser((root_ / "browser").string());
  ASSERT_TRUE(browser.Started()) << browser.Log();
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  auto starting_room_is = [&](const std::string& state) {
    return browser.EvaluateUntilTrue(
        "(document.querySelector('g.area[data-area=\"Starting Room\"]') || {dataset: {}})"
        ".dataset.state === '" +
            state + "'",
        seconds(20));
  };
  EXPECT_EQ(starting_room_is("no-slot"), true) << browser.Log();

  ASSERT_TRUE(ConnectThroughFileMenu(window_, {server_->address(), kPlayer, kRoomPassword}));
  EXPECT_EQ(starting_room_is("some-in-reach"), true) << ReadWholeFile(bin_ / "debug.log");
  EXPECT_EQ(browser.EvaluateUntilTrue("/^Checked 0 of \\d+ \u00b7 \\d+ in reach$/.test("
                                      "document.getElementById('counts').textContent)"),
            true);

  ASSERT_TRUE(server_->Command("items " + std::to_string(kBlack)));
  EXPECT_EQ(starting_room_is("all-in-reach"), true) << ReadWholeFile(bin_ / "debug.log");
  EXPECT_EQ(browser.Evaluate("document.getElementById('connection').hidden"), true);
  WriteWholeFile(GetAbsolutePath("live_page.png"), browser.Screenshot());  // for a look

  // Everything the program sent the test's page, up to the state the browser shows now.
  while (listener.NextMessage(milliseconds(500))) {
  }
  ASSERT_NE(listener.Received().find("\"all-in-reach\""), std::string::npos);
  for (const std::string& kept :
       {std::string(kPlayer), server_->address(), std::string(kRoomPassword)}) {
    EXPECT_EQ(listener.Received().find(kept), std::string::npos) << kept;
    EXPECT_EQ(page.body.find(kept), std::string::npos) << kept;
  }

  // The program ends, and the page with it.
  ASSERT_EQ(RunXdotool({"windowactivate", "--sync", window_}).exit_code, 0);
  ASSERT_EQ(RunXdotool({"key", "ctrl+q"}).exit_code, 0);
  ProcessResult result = program_->Wait(std::chrono::milliseconds(15000));
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(listener.WaitUntilClosed());
  EXPECT_EQ(live_test::Get(port, "/").status, 0);
}
