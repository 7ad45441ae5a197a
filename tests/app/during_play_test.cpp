// The main window through a game session with the test server on 127.0.0.1, on the sample world
// beside the program: the status bar during an attempt, once connected and while the connection
// is lost, the counts as items and checks arrive, the rings of new locations in reach and the
// notice that counts them, the received items with their senders, the dimmed map of a lost
// connection, File > Disconnect, and an attempt at another room that is refused, which leaves no
// slot on screen. Then the window reopening where it was closed.

#include <gtest/gtest.h>
#include <wx/infobar.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics_dialog.h"
#include "app/tracker_frame.h"
#include "config/app_config.h"
#include "connection/ap_state.h"
#include "diagnostics/diagnostics_bundle.h"
#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/app/sample_game.h"
#include "tests/support/ap_server/ap_test_server.h"
#include "tests/support/files.h"
#include "tests/support/gui/gui_test.h"
#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/locations_pane.h"
#include "ui/marker_style.h"
#include "ui/next_items_pane.h"
#include "ui/received_items_pane.h"
#include "ui/side_pane.h"
#include "ui/tracker_panel.h"

using gui::milliseconds;

namespace {

class DuringPlay : public testing::Test {
 protected:
  void SetUp() override {
    FreshConfig();
    Open();
  }

  void TearDown() override {
    GetAPState().Disconnect();
    // The next test starts with no slot, whichever ran before it.
    GetSlotState().ResetSlotState();
    if (frame_) frame_->Destroy();
    EXPECT_TRUE(gui::PumpUntil([this] { return !frame_; }));
  }

  void Open() {
    frame_ = new TrackerFrame();
    ASSERT_TRUE(gui::ShowAndWait(frame_));
    ASSERT_TRUE(gui::PumpUntil([this] { return !frame_->IsPlacing(); }));
    panel_ = frame_->GetMapPanel();
  }

  // As the window's model has it now.
  bool IsLocationReachable(int location_id) const {
    return frame_->GetModel().View()->reach->IsLocationReachable(location_id);
  }

  std::string Status(int field = 0) const {
    return frame_->GetStatusBar()->GetStatusText(field).utf8_string();
  }

  bool StatusBecomes(const std::string& text, int field = 0) {
    return gui::PumpUntil([&] { return Status(field) == text; }, milliseconds(10000));
  }

  // The window's title, on the X server too, where the window manager reads it.
  bool TitleBecomes(const std::string& title) {
    if (!gui::PumpUntil([&] { return frame_->GetTitle().utf8_string() == title; })) return false;
    gui::Flush();
    return gui::PumpUntil([&] { return gui::XWindowTitle(frame_) == title; });
  }

  // "Checked C of N · R in reach", read back; false when the field says something else.
  bool Counts(int& checked, int& total, int& in_reach) const {
    static const std::regex counts("Checked ([0-9]+) of ([0-9]+) \u00b7 ([0-9]+) in reach");
    std::smatch match;
    const std::string text = Status(1);
    if (!std::regex_match(text, match, counts)) return false;
    checked = std::stoi(match[1]);
    total = std::stoi(match[2]);
    in_reach = std::stoi(match[3]);
    return true;
  }

  const AreaIndicator& Indicator(const std::string& area) const {
    const int id = GetWorldData().area_ids_by_name.at(area);
    for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
      if (indicator.area_id == id) return indicator;
    }
    throw std::out_of_range(area);
  }

  wxImage MapShot() {
    panel_->Refresh();
    gui::PumpFor(milliseconds(150));
    return gui::GrabWindow(panel_);
  }

  wxWeakRef<TrackerFrame> frame_;
  TrackerPanel* panel_ = nullptr;
};

int PanelLocation(const std::string& qualified_panel) {
  return WorldPanel(GetWorldData().panel_ids_by_name.at(qualified_panel)).location_id;
}

bool IsWhite(const wxColour& c) { return c.Red() > 240 && c.Green() > 240 && c.Blue() > 240; }

}  // namespace

TEST_F(DuringPlay, TheWindowFollowsASessionFromTheFirstAttemptToDisconnect) {
  // An attempt with no answer yet: the window keeps drawing, and says what it is doing.
  {
    ap_test::ServerOptions silent;
    silent.send_room_info = false;
    ap_test::APTestServer server(silent);
    const wxImage before = gui::GrabWindow(frame_->GetStatusBar());
    EXPECT_TRUE(panel_->GetNoteText().Contains("File > Connect")) << panel_->GetNoteText();
    APStartConnect(server.address(), "Tester", "");
    EXPECT_TRUE(StatusBecomes("Connecting to " + server.address() + "\u2026"));
    // The map, which has no slot to show yet, says that an attempt is under way.
    EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetNoteText().StartsWith("Connecting"); }))
        << panel_->GetNoteText();
    gui::PumpFor(milliseconds(150));
    const wxImage during = gui::GrabWindow(frame_->GetStatusBar());
    ASSERT_EQ(during.GetSize(), before.GetSize());
    EXPECT_NE(0, memcmp(during.GetData(), before.GetData(),
                        static_cast<size_t>(during.GetWidth() * during.GetHeight() * 3)));
    // File > Disconnect ends the attempt; no time-out follows it.
    ChooseFromFileMenu(frame_, "d");
    EXPECT_TRUE(StatusBecomes("Disconnected from Archipelago."));
    EXPECT_FALSE(GetAPState().HasSession());
    EXPECT_TRUE(gui::PumpUntil([&] { return panel_->GetNoteText().Contains("File > Connect"); }))
        << panel_->GetNoteText();
  }

  // Connected: the status and the title name the slot and the server (the title as the X server
  // has it); the counts are the slot's locations.
  const ap_test::ServerOptions game = SampleGame();
  ap_test::APTestServer server(game);
  const std::string connected = "Connected to Archipelago! \u2014 Tester on " + server.address();
  const std::string titled = "Vantrel \u2014 Tester on " + server.address();
  EXPECT_EQ(frame_->GetTitle(), "Vantrel");
  APStartConnect(server.address(), "Tester", "");
  ASSERT_TRUE(StatusBecomes(connected));
  EXPECT_TRUE(TitleBecomes(titled));
  int checked = -1, total = -1, in_reach = -1;
  ASSERT_TRUE(gui::PumpUntil([&] { return Counts(checked, total, in_reach) && in_reach > 0; }))
      << Status(1);
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(total, static_cast<int>(game.slots[0].missing_locations.size()));
  const int welcome = PanelLocation("Starting Room - WELCOME");
  ASSERT_FALSE(IsLocationReachable(welcome));
  // What the first exchange brought is the slot as it was: no ring, no notice.
  for (const AreaIndicator& indicator : panel_->GetAreaIndicators()) {
    EXPECT_FALSE(indicator.ring_until) << WorldArea(indicator.area_id).name;
  }

  // Black arrives from the friend's world: what it opens comes in reach, the status bar counts
  // it for a while, and the areas that gained reach wear a ring.
  server.SendItems({ap_test::ServerItem{kBlack, 5, 2, 1}});
  static const std::regex notice("([0-9]+) new locations? in reach");
  std::smatch match;
  std::string first_field;
  ASSERT_TRUE(gui::PumpUntil([&] {
    first_field = Status();
    return std::regex_match(first_field, match, notice);
  })) << first_field;
  const int gained = std::stoi(match[1]);
  EXPECT_GT(gained, 0);
  int checked_now = -1, total_now = -1, in_reach_now = -1;
  ASSERT_TRUE(Counts(checked_now, total_now, in_reach_now));
  EXPECT_EQ(in_reach_now, in_reach + gained);
  EXPECT_TRUE(IsLocationReachable(welcome));
  const AreaIndicator& start = Indicator("Starting Room");
  ASSERT_TRUE(start.ring_until);
  wxImage shot = MapShot();
  gui::SaveImage(shot, "ring");
  const int gap = 3 + std::max(3, (start.x2 - start.x1) / 10) / 2;
  EXPECT_TRUE(IsWhite(gui::ColourAt(shot, start.x1 - gap, (start.y1 + start.y2) / 2)))
      << gui::ColourAt(shot, start.x1 - gap, (start.y1 + start.y2) / 2).GetAsString();
  // After its few seconds the notice gives the connection's text back.
  EXPECT_TRUE(gui::PumpUntil([&] { return Status() == connected; },
                             TrackerFrame::kNoticeTime + milliseconds(3000)));

  // The items received, newest first, the sender named when it is another player.
  SidePane* side = frame_->GetSidePane();
  side->SetSelection(1);
  auto* items = dynamic_cast<ReceivedItemsPane*>(side->GetPage(1));
  ASSERT_NE(items, nullptr);
  ASSERT_TRUE(gui::PumpUntil([&] { return items->GetItemCount() == 2; }));
  EXPECT_EQ(items->GetItemText(0, 0), "Black");
  EXPECT_EQ(items->GetItemText(0, 1), "Friend");
  EXPECT_EQ(items->GetItemText(1, 0), "Red");
  EXPECT_EQ(items->GetItemText(1, 1), "Server");

  // A check: counted at once.
  server.SendCheckedLocations({welcome});
  EXPECT_TRUE(StatusBecomes("Checked 1 of " + std::to_string(total) + " \u00b7 " +
                                std::to_string(in_reach_now - 1) + " in reach",
                            1));

  // The pointer on the ringed marker takes its ring off.
  ASSERT_TRUE(gui::MoveMouseTo(panel_->ClientToScreen(wxPoint(start.x1 + 4, start.y1 + 4))));
  EXPECT_TRUE(gui::PumpUntil([&] { return !start.ring_until; }));

  // The server goes away: the status says when the next attempt is, and the map is dimmed.
  const wxColour bright = gui::ColourAt(MapShot(), start.x1 + 4, start.y1 + 4);
  server.Stop();
  static const std::regex next_attempt(
      "Disconnected from Archipelago\\. Next attempt in [1-9][0-9]* s\\.");
  EXPECT_TRUE(gui::PumpUntil([&] { return std::regex_match(Status(), next_attempt); })) << Status();
  // Once an attempt has failed, the status says why.
  const std::regex refused_next_attempt(
      "Could not connect to the Archipelago server at [^ ]+: "
      "Connection refused\\. Next attempt in [1-9][0-9]* s\\.");
  EXPECT_TRUE(gui::PumpUntil([&] { return std::regex_match(Status(), refused_next_attempt); }))
      << Status();
  EXPECT_TRUE(TitleBecomes("Vantrel"));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->IsDimmed(); }));
  const wxColour dim = gui::ColourAt(MapShot(), start.x1 + 4, start.y1 + 4);
  EXPECT_LT(dim.Red() + dim.Green() + dim.Blue(),
            (bright.Red() + bright.Green() + bright.Blue()) / 2)
      << bright.GetAsString() << " " << dim.GetAsString();

  // Back: the same connection, drawn bright again.
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(gui::PumpUntil([&] { return Status() == connected; }, milliseconds(20000)));
  EXPECT_TRUE(TitleBecomes(titled));
  EXPECT_TRUE(gui::PumpUntil([&] { return !panel_->IsDimmed(); }));

  // File > Disconnect: the session ends for good; the map keeps the last state, dimmed.
  ChooseFromFileMenu(frame_, "d");
  EXPECT_TRUE(StatusBecomes("Disconnected from Archipelago."));
  EXPECT_FALSE(GetAPState().HasSession());
  EXPECT_TRUE(TitleBecomes("Vantrel"));
  EXPECT_TRUE(gui::PumpUntil([&] { return panel_->IsDimmed(); }));
  EXPECT_TRUE(StatusBecomes("Checked 1 of " + std::to_string(total) + " \u00b7 " +
                                std::to_string(in_reach_now - 1) + " in reach",
                            1));
  const int accepted = server.connections_accepted();
  gui::PumpFor(milliseconds(1500));  // past the client's first reconnect delay
  EXPECT_EQ(server.connections_accepted(), accepted);

  // An attempt at another room, which refuses the slot: nothing of this game stays on screen.
  // The map shows no slot, without counts, and says how to connect again.
  ap_test::ServerOptions elsewhere;
  elsewhere.slots[0].name = "Someone Else";
  ap_test::APTestServer other(elsewhere);
  APStartConnect(other.address(), "Tester", "");
  const auto box = gui::AnswerMessageBox("Connection failed", "OK");
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "Could not connect to Archipelago. Invalid player name.");
  EXPECT_TRUE(gui::PumpUntil([&] {
    return panel_->ShowsNoSlot() && !panel_->IsDimmed() &&
           panel_->GetNoteText().Contains("File > Connect");
  }));
  EXPECT_TRUE(StatusBecomes("", 1));
  const wxImage cleared = MapShot();
  gui::SaveImage(cleared, "refused_elsewhere");
  for (MarkerState state :
       {MarkerState::kAllInReach, MarkerState::kSomeInReach, MarkerState::kNoneInReach}) {
    EXPECT_EQ(gui::CountPixels(cleared, wxRect(cleared.GetSize()),
                               [&](const wxColour& c) { return c == MarkerColour(state); }),
              0)
        << static_cast<int>(state);
  }
}

// A game with a location the sample world lacks: the notice comes above the map and in the status
// bar, and once closed it does not come back with the same game.
TEST_F(DuringPlay, OtherLingoDataIsNoticedAboveTheMapOnce) {
  ap_test::ServerOptions game = SampleGame();
  game.slots[0].missing_locations.push_back(999999);
  ap_test::APTestServer server(game);
  const wxRect map_before = gui::ScreenRect(panel_);
  APStartConnect(server.address(), "Tester", "");
  const std::string notice =
      "This game was made with other Lingo data than the tracker's: 1 location is unknown to it; "
      "the map may be wrong. See Help > Diagnostics.";
  ASSERT_TRUE(
      gui::PumpUntil([&] { return frame_->GetDriftNotice()->IsShown(); }, milliseconds(10000)));
  EXPECT_EQ(frame_->GetDriftNoticeText().utf8_string(), notice);
  EXPECT_TRUE(
      gui::PumpUntil([&] { return frame_->GetConnectionStatus().utf8_string() == notice; }));
  // The bar takes its room above the map, which moves down, and its text is drawn.
  ASSERT_TRUE(gui::PumpUntil([&] { return gui::ScreenRect(panel_).y > map_before.y; }));
  const wxImage bar = gui::GrabWindow(frame_->GetDriftNotice());
  gui::SaveImage(bar, "drift_notice");
  const wxColour ground = gui::ColourAt(bar, 2, 2);
  EXPECT_GT(gui::CountPixels(bar, wxRect(bar.GetSize()),
                             [&](const wxColour& c) { return !gui::IsNear(c, ground, 40); }),
            50);

  // Help > Diagnostics tells what differs.
  {
    DiagnosticsDialog diagnostics(frame_);
    const std::string text = diagnostics.GetText()->GetValue().utf8_string();
    EXPECT_NE(text.find("Data check: 1 location of the slot unknown to the world: 999999\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Game vantrel-test-seed, slot Tester (1) on " + server.address()),
              std::string::npos)
        << text;
  }

  frame_->GetDriftNotice()->Dismiss();
  ASSERT_TRUE(gui::PumpUntil([&] { return gui::ScreenRect(panel_).y == map_before.y; }));
  // The same game comes back on a new socket: nothing new, so no notice.
  const std::string connected = "Connected to Archipelago! \u2014 Tester on " + server.address();
  server.DropClients();
  ASSERT_TRUE(gui::PumpUntil([&] { return server.connections_accepted() >= 2; }));
  ASSERT_TRUE(StatusBecomes(connected));
  gui::PumpFor(milliseconds(500));
  EXPECT_FALSE(frame_->GetDriftNotice()->IsShown());
  EXPECT_EQ(Status(), connected);
}

// "Request hint" on a row of the Next items page: the box asks first, with the cost and the
// points, and only "Request hint" sends the chat command; without enough points, or in "tracker
// only", nothing goes out.
TEST_F(DuringPlay, AHintIsSentOnlyOnceThePlayerHasConfirmedItsCost) {
  ap_test::ServerOptions game = SampleGame();
  game.hint_cost = 10;
  game.slots[0].connected_fields = {{"hint_points", 12}};
  ap_test::APTestServer server(game);
  const size_t locations = game.slots[0].missing_locations.size();
  const int cost = std::max(1, static_cast<int>(10 * 0.01 * static_cast<double>(locations)));
  APStartConnect(server.address(), "Tester", "");
  frame_->GetSidePane()->SetSelection(2);
  auto* next_items = dynamic_cast<NextItemsPane*>(frame_->GetSidePane()->GetPage(2));
  ASSERT_NE(next_items, nullptr);
  ASSERT_TRUE(gui::PumpUntil([&] { return next_items->GetItemCount() > 0; }, milliseconds(10000)));
  const std::optional<HintRequest> offered = next_items->GetHintMenu().Offered(0);
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->name, WorldItemName(next_items->GetItems()[0].item_id));

  // Cancel sends nothing; "Request hint" sends the command.
  for (const char* button : {"Cancel", "Request hint"}) {
    SCOPED_TRACE(button);
    const auto box =
        gui::AnswerMessageBox("Request hint", button, [&] { next_items->GetHintMenu().Choose(0); });
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "Ask the server where " + offered->name + " is?");
    EXPECT_EQ(box->secondary_text,
              "A hint costs " + std::to_string(cost) + " points (10% of the slot's " +
                  std::to_string(locations) +
                  " locations); the slot has 12. Each location checked earns 1 point.\n\nThe "
                  "tracker sends the server \"!hint " +
                  offered->name + "\" as a chat message.");
    EXPECT_EQ(box->buttons, (std::vector<std::string>{"Request hint", "Cancel"}));
  }
  ASSERT_TRUE(gui::PumpUntil([&] { return !server.ReceivedCommands("Say").empty(); }));
  EXPECT_EQ(server.ReceivedCommands("Say").size(), 1u);
  EXPECT_EQ(server.ReceivedCommands("Say")[0]["text"], "!hint " + offered->name);
  EXPECT_TRUE(StatusBecomes("Asked the server where " + offered->name + " is."));

  // The Locations page's rows: an unchecked location's menu asks what it holds; an area's row
  // has the entry greyed out.
  frame_->GetSidePane()->SetSelection(4);
  LocationsPane* locations_page = frame_->GetLocationsPane();
  ASSERT_EQ(frame_->GetSidePane()->GetPage(4), locations_page);
  ASSERT_TRUE(gui::PumpUntil([&] { return locations_page->GetPage().locations > 0; }));
  const std::vector<LocationsPageRow>& rows = locations_page->GetPage().rows;
  const auto location_row = std::find_if(
      rows.begin(), rows.end(), [](const auto& row) { return !row.IsArea() && !row.checked; });
  ASSERT_NE(location_row, rows.end());
  const std::pair<wxString, bool> request_entry{"Request hint...", true};
  const auto menu = locations_page->MenuFor(*location_row);
  EXPECT_NE(std::find(menu.begin(), menu.end(), request_entry), menu.end());
  const auto area_menu = locations_page->MenuFor(rows.front());
  EXPECT_NE(std::find(area_menu.begin(), area_menu.end(),
                      std::pair<wxString, bool>{"Request hint...", false}),
            area_menu.end());
  const std::string location_name =
      WorldAreas()[static_cast<size_t>(location_row->area_id)]
          .locations[static_cast<size_t>(location_row->location_index)]
          .server_location_name;
  const auto asked = gui::AnswerMessageBox("Request hint", "Request hint",
                                           [&] { frame_->RequestLocationHint(*location_row); });
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->text, "Ask the server what " + location_name + " holds?");
  ASSERT_TRUE(gui::PumpUntil([&] { return server.ReceivedCommands("Say").size() == 2; }));
  EXPECT_EQ(server.ReceivedCommands("Say")[1]["text"], "!hint_location " + location_name);

  // Spent: the server says what is left, and the box says why nothing can be asked.
  server.SendPacket({{"cmd", "RoomUpdate"}, {"hint_points", cost - 1}});
  ASSERT_TRUE(gui::PumpUntil([&] { return GetAPState().GetHintPoints().points == cost - 1; }));
  const auto refused =
      gui::AnswerMessageBox("Request hint", "OK", [&] { next_items->GetHintMenu().Choose(0); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->text, "Not enough hint points: a hint costs " + std::to_string(cost) +
                               " points, and the slot has " + std::to_string(cost - 1) +
                               ". Each location checked earns 1 point.");

  // Tracker only: the row offers no request at all.
  server.SendPacket({{"cmd", "RoomUpdate"}, {"hint_points", 1000}});
  GetTrackerConfig().tracker_only = true;
  GetAPState().SetSendingAllowed(false);
  EXPECT_FALSE(next_items->GetHintMenu().Offered(0));
  EXPECT_FALSE(next_items->GetHintMenu().Choose(0));
  EXPECT_FALSE(frame_->RequestHint(*offered));
  EXPECT_FALSE(frame_->RequestLocationHint(*location_row));
  const auto tracker_only_menu = locations_page->MenuFor(*location_row);
  EXPECT_EQ(std::find(tracker_only_menu.begin(), tracker_only_menu.end(), request_entry),
            tracker_only_menu.end());
  gui::PumpFor(milliseconds(300));
  EXPECT_EQ(server.ReceivedCommands("Say").size(), 2u);
}

// Help > Export Diagnostics: a new folder in the one chosen, with the map's states as the window's
// model has them, and the room's password nowhere in it.
TEST_F(DuringPlay, TheExportedDiagnosticsHoldTheMapsStatesAndNoPassword) {
  ap_test::ServerOptions game = SampleGame();
  game.password = "pw-Never-In-The-Bundle";
  ap_test::APTestServer server(game);
  APStartConnect(server.address(), "Tester", game.password);
  ASSERT_TRUE(StatusBecomes("Connected to Archipelago! \u2014 Tester on " + server.address()));
  ASSERT_TRUE(gui::PumpUntil([&] {
    const auto view = frame_->GetModel().View();
    return view->has_slot && view->slot->ReceivedItemCount() == 1 && !view->slot->IsSyncing();
  }));
  const std::filesystem::path folder = ScratchDirectory("export_diagnostics");
  std::string error;
  const std::optional<std::string> written = frame_->ExportDiagnostics(folder.string(), error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(std::filesystem::path(*written).parent_path(), folder);
  EXPECT_TRUE(
      std::filesystem::path(*written).filename().string().starts_with("vantrel-diagnostics-"));
  EXPECT_EQ(nlohmann::json::parse(ReadWholeFile(std::filesystem::path(*written) / "areas.json")),
            AreasJson(*frame_->GetModel().View()));
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(ReadWholeFile(entry.path()).find(game.password), std::string::npos) << entry.path();
  }
  EXPECT_EQ(files, 11u);

  // A folder that cannot be made is told, and nothing claims success.
  const std::filesystem::path blocked = folder / "a file";
  WriteWholeFile(blocked, "");
  EXPECT_FALSE(frame_->ExportDiagnostics(blocked.string(), error));
  EXPECT_TRUE(error.starts_with("cannot make the folder " + blocked.string())) << error;
}

TEST_F(DuringPlay, TheWindowReopensWhereItWasClosed) {
  const wxRect placed(120, 90, 1000, 640);
  frame_->SetSize(placed);
  frame_->GetSplitter()->SetSashPosition(260);
  ASSERT_TRUE(gui::PumpUntil([&] {
    return gui::FrameRect(frame_) == placed && frame_->GetSplitter()->GetSashPosition() == 260;
  })) << gui::FrameRect(frame_).x
      << "," << gui::FrameRect(frame_).y;
  frame_->Close();
  ASSERT_TRUE(gui::PumpUntil([this] { return !frame_; }));

  AppConfig& config = GetTrackerConfig();
  EXPECT_EQ(config.window, (WindowGeometry{.x = 120,
                                           .y = 90,
                                           .width = 1000,
                                           .height = 640,
                                           .maximized = false,
                                           .side_pane_width = 260}));
  const std::string file = ReadWholeFile(config.file_path);
  EXPECT_NE(file.find("window_x: 120\nwindow_y: 90\nwindow_width: 1000\nwindow_height: 640\n"
                      "window_maximized: false\nside_pane_width: 260\n"),
            std::string::npos)
      << file;

  // Opened again from what was saved: the same place and size on the screen, the same sash.
  config = AppConfig();
  config.file_path = FreshConfig().file_path;
  WriteWholeFile(config.file_path, file);
  config.Load();
  Open();
  EXPECT_EQ(frame_->GetRect(), placed);
  EXPECT_TRUE(gui::PumpUntil([&] { return gui::FrameRect(frame_) == placed; }))
      << gui::FrameRect(frame_).x << "," << gui::FrameRect(frame_).y;
  EXPECT_EQ(frame_->GetSplitter()->GetSashPosition(), 260);

  // Maximised: it opens maximised, and keeps the size and place it had before for when it is
  // restored, through any number of runs.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 0) frame_->Maximize();
    ASSERT_TRUE(gui::PumpUntil([this] { return frame_->IsMaximized(); }));
    frame_->Close();
    ASSERT_TRUE(gui::PumpUntil([this] { return !frame_; }));
    EXPECT_EQ(config.window, (WindowGeometry{.x = 120,
                                             .y = 90,
                                             .width = 1000,
                                             .height = 640,
                                             .maximized = true,
                                             .side_pane_width = 260}));
    Open();
  }
  frame_->Destroy();
  ASSERT_TRUE(gui::PumpUntil([this] { return !frame_; }));

  // A place on a screen that is no longer there, and a size larger than the screen: the window
  // opens on the screen there is, no larger than it.
  config.window = {.x = 9000,
                   .y = -7000,
                   .width = 5000,
                   .height = 4000,
                   .maximized = false,
                   .side_pane_width = 200};
  Open();
  const wxRect screen(wxPoint(0, 0), gui::ScreenSize());
  EXPECT_TRUE(screen.Contains(gui::FrameRect(frame_)))
      << gui::FrameRect(frame_).x << "," << gui::FrameRect(frame_).y << " "
      << gui::FrameRect(frame_).width << "x" << gui::FrameRect(frame_).height;
}
